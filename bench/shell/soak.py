#!/usr/bin/env python3
"""A long run of random keys and resizes against the real reader, on a pty.

Usage: bench/shell/soak.py build/shell/tavrin [KEYS] [--resize-every N]
                           [--seed S] [--magazine FILE]

Starts the reader on an 80 x 25 pseudo-terminal in a scratch directory that
holds a copy of the magazine (magazine/tavrin.dat by default) and types KEYS
keys (20,000 by default) at it: cursor and page keys, letters, digits,
function keys and UTF-8 characters, now and then a key that opens an article
or goes back to the menu. It follows where the reader is (page or menu, the
selected item), so that it never types a key that would end the run, and
resizes the terminal every N keys (40 by default) to a random size from
20 x 10 to 300 x 100; a size too small for the page is followed by one that
fits, once the reader has shown its message, since keys typed meanwhile are
dropped. Then it leaves by the menu's quit key and the credits.

Prints the reader's resident memory as it goes and at the end: at most 10 %
growth after the first tenth of the run is a pass. Also a failure: the reader
ending before it is told to, an exit status other than 0, or terminal modes
after the end (tcgetattr on the pty) that differ from those before the start.
Exit status 0 when all holds.
"""

import argparse
import fcntl
import os
import random
import select
import signal
import struct
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

UP, DOWN, RIGHT, LEFT = b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D"
HOME, END, PGUP, PGDN = b"\x1b[H", b"\x1b[F", b"\x1b[5~", b"\x1b[6~"
MOVES = [UP, DOWN, RIGHT, LEFT, HOME, END, PGUP, PGDN]
# Keys that neither the pager nor the menu acts on. Left out everywhere:
# Esc (a lone Esc waits for what may follow it), Ctrl-C, Ctrl-Z, q and Q (they
# quit), P and H (the menu's Down and Up), PgDn and Alt+F10 (the menu reads
# their scan codes as "Q" and "q").
FUNCTION_KEYS = [b"\x1bOP", b"\x1bOQ", b"\x1bOR", b"\x1bOS", b"\x1b[15~", b"\x1b[17~",
                 b"\x1b[18~", b"\x1b[19~", b"\x1b[20~", b"\x1b[23~", b"\x1b[24~",
                 b"\x1b[2~", b"\x1b[3~", b"\x1b[1;5C", b"\x1b[1;2A"]
PLAIN = [bytes([c]) for c in b"abcdefghijklmnoprstuvwxyzABCDEFGIJKLMNORSTUVWXYZ0123456789 ,.-/+*#"]
UTF8 = ["\u00e9", "\u00fc", "\u2588", "\u2591", "\u00df", "\u03c0"]
MENU_ITEMS, QUIT_ITEM, BAR_ENTRY = 13, 4, 5


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class Reader:
    def __init__(self, binary, magazine, workdir):
        with open(magazine, "rb") as src, open(os.path.join(workdir, "tavrin.dat"), "wb") as dst:
            dst.write(src.read())
        self.master, slave = os.openpty()
        self.resize(80, 25)
        self.modes_before = termios.tcgetattr(self.master)
        env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor",
                   SDL_AUDIODRIVER="dummy", LANG="C.UTF-8")
        self.pid = os.fork()
        if self.pid == 0:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.chdir(workdir)
            os.execve(binary, [binary], env)
        # The slave stays open here too, so that the pty outlives the reader
        # and its modes can be read after the end.
        self.slave = slave
        self.status = None

    def resize(self, columns, rows):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def alive(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
        return self.status is None

    def pump(self, timeout):
        """Reads what the reader wrote within timeout; the bytes read."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return b""
        return os.read(self.master, 1 << 16)

    def quiet(self, quiet_s=0.15, limit_s=20.0):
        """Reads until nothing comes for quiet_s: the reader has caught up."""
        end = time.monotonic() + limit_s
        seen = b""
        while time.monotonic() < end:
            data = self.pump(quiet_s)
            if not data:
                return seen
            seen += data[-4096:]
        return seen

    def type(self, key):
        """Writes the key, reading meanwhile so that the reader never blocks."""
        while key:
            ready_r, ready_w, _ = select.select([self.master], [self.master], [], 5.0)
            if ready_r:
                os.read(self.master, 1 << 16)
            if ready_w:
                n = os.write(self.master, key)
                key = key[n:]
            if not self.alive():
                raise RuntimeError("the reader ended while being typed at")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary")
    parser.add_argument("keys", nargs="?", type=int, default=20000)
    parser.add_argument("--resize-every", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--magazine", default=os.path.join(ROOT, "magazine", "tavrin.dat"))
    args = parser.parse_args()
    rng = random.Random(args.seed)

    with tempfile.TemporaryDirectory() as workdir:
        reader = Reader(os.path.abspath(args.binary), args.magazine, workdir)
        reader.quiet(quiet_s=1.0)  # the cover's fade-in
        in_page, selected = True, BAR_ENTRY  # the cover comes first
        counts = {"moves": 0, "ignored": 0, "pages": 0, "resizes": 0, "too small": 0}
        samples = []
        start = time.monotonic()
        report_every = max(1, args.keys // 20)
        print("%8s %8s %10s  %s" % ("keys", "seconds", "RSS kB", "where"))
        try:
            for n in range(1, args.keys + 1):
                roll = rng.random()
                if in_page:
                    if roll < 0.004:
                        key, in_page = rng.choice([b"\r", b"q", b"Q"]), False
                    elif roll < 0.75:
                        key = rng.choice(MOVES)
                        counts["moves"] += 1
                    else:
                        key = rng.choice(FUNCTION_KEYS + PLAIN + [c.encode() for c in UTF8])
                        counts["ignored"] += 1
                else:
                    if roll < 0.05 and selected != QUIT_ITEM:
                        key, in_page = b"\r", True
                        counts["pages"] += 1
                    elif roll < 0.6:
                        step = rng.choice([1, -1])
                        key = rng.choice([DOWN, b"P"] if step > 0 else [UP, b"H"])
                        selected = (selected - 1 + step) % MENU_ITEMS + 1
                        counts["moves"] += 1
                    else:
                        key = rng.choice([HOME, END, PGUP, LEFT, RIGHT] + PLAIN)
                        counts["ignored"] += 1
                reader.type(key)
                if n % args.resize_every == 0:
                    columns, rows = rng.randint(20, 300), rng.randint(10, 100)
                    counts["resizes"] += 1
                    if columns < 80 or rows < 25:
                        # Keys already typed must be taken before the screen
                        # goes too small, and none typed until it fits again.
                        reader.quiet()
                        reader.resize(columns, rows)
                        reader.quiet()
                        columns, rows = rng.randint(80, 300), rng.randint(25, 100)
                        reader.resize(columns, rows)
                        reader.quiet()
                        counts["too small"] += 1
                        counts["resizes"] += 1
                    else:
                        reader.resize(columns, rows)
                if n % report_every == 0 or n == args.keys:
                    reader.quiet()  # the reader has taken every key typed so far
                    rss = rss_kb(reader.pid)
                    samples.append((n, rss))
                    print("%8d %8.1f %10s  %s" % (n, time.monotonic() - start, rss,
                                                 "page" if in_page else "menu, item %d" % selected),
                          flush=True)
            # Back to the menu, then its quit key, and the credits' page.
            reader.resize(80, 25)
            for key in ([b"q"] if in_page else []) + [b"q", b"q"]:
                reader.quiet()
                reader.type(key)
        except RuntimeError as error:
            print("FAIL: %s (exit status %s)" % (error, reader.status))
            return 1
        end = time.monotonic() + 30
        while reader.alive() and time.monotonic() < end:
            reader.pump(0.1)
        if reader.alive():
            os.kill(reader.pid, signal.SIGKILL)
            os.waitpid(reader.pid, 0)
            print("FAIL: the reader did not end after the quit key")
            return 1
        modes_after = termios.tcgetattr(reader.master)

    ok = True
    exit_code = os.waitstatus_to_exitcode(reader.status)
    print("keys %d (%s), %.1f s" % (args.keys, ", ".join("%s %d" % kv for kv in counts.items()),
                                    time.monotonic() - start))
    print("exit status %d" % exit_code)
    ok = ok and exit_code == 0
    names = ["iflag", "oflag", "cflag", "lflag", "ispeed", "ospeed", "cc"]
    differ = [name for name, a, b in zip(names, reader.modes_before, modes_after) if a != b]
    print("terminal modes after the end: %s" % ("as before" if not differ else
                                                 "DIFFER in " + ", ".join(differ)))
    ok = ok and not differ
    rss = [r for _, r in samples if r]
    if rss:
        settled = rss[max(0, len(rss) // 10 - 1):]
        growth = (max(settled) - settled[0]) / settled[0] * 100.0
        print("RSS: first %d kB, after a tenth %d kB, last %d kB, most %d kB (growth %.1f %%)"
              % (rss[0], settled[0], rss[-1], max(rss), growth))
        ok = ok and growth <= 10.0
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
