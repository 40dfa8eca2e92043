#!/usr/bin/env python3
"""The pager's keys against less on the same text, through a pseudo-terminal.

Usage: bench/display/pager_vs_less.py build/shell/tavrin [LINES]
       bench/display/pager_vs_less.py --open build/shell/tavrin

Generates a text of LINES lines (100,000 by default), shows it as the cover
page of a scratch magazine in tavrin and as a file in less, both on an 80 x 25
pty, and times each movement key from the moment its bytes are written to the
last byte of the redraw it causes (the output is over once the pty has been
quiet for a while). Prints medians of 21 keys at lines 0, 1,000, 32,000 and
99,000, and the ratio tavrin / less. Skips less when it is not installed.

With --open: the time from Enter in the menu to the last byte of the page's
fade-in, for a page of 40 lines and one of 100,000 (its fades take 1,280 ms).

The section markers come from the build's format_tool (build/tests/e2e/,
beside build/shell/ of the binary).
"""

import fcntl
import os
import pty
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

QUIET_S = 0.05        # the redraw is over once nothing came for this long
SAMPLES = 21
LINES_AT = [0, 1000, 32000, 99000]


def format_markers(binary):
    """The markers the reader is built with: cover, menu, credits, end, and
    the menu items' in item order, from the build's format_tool."""
    build = os.path.dirname(os.path.dirname(binary))
    tool = os.path.join(build, "tests", "e2e", "format_tool")
    if not os.access(tool, os.X_OK):
        sys.exit("%s is not built (cmake --build %s --target format_tool)" % (tool, build))
    run = lambda what: subprocess.run([tool, what], check=True, capture_output=True).stdout
    cover, menu, credits = run("course").split(b"\n")[:3]
    end = run("end").split(b"\n")[0]
    return {"cover": cover, "menu": menu, "credits": credits, "end": end,
            "items": run("markers").split(b"\n")}


def spawn(argv, cwd, env):
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.chdir(cwd)
        os.execvpe(argv[0], argv, env)
    return pid, fd


def drain(fd, quiet=QUIET_S, limit=30.0):
    """Reads until the pty is quiet; the time the last byte came, or None."""
    last = None
    end = time.monotonic() + limit
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            return last
        try:
            data = os.read(fd, 65536)
        except OSError:
            return last
        if not data:
            return last
        last = time.monotonic()
    return last


def timed_key(fd, key):
    start = time.monotonic()
    os.write(fd, key)
    last = drain(fd)
    return None if last is None else (last - start) * 1000.0


def send_unmeasured(fd, keys):
    for i in range(0, len(keys), 512):
        os.write(fd, keys[i:i + 512])
        drain(fd, quiet=0.01)
    drain(fd)


class Tavrin:
    name = "tavrin"
    down, up = b"\x1b[B", b"\x1b[A"
    pgdn, pgup = b"\x1b[6~", b"\x1b[5~"
    end, home = b"\x1b[F", b"\x1b[H"

    def __init__(self, binary, text_lines, workdir):
        m = format_markers(binary)
        with open(os.path.join(workdir, "tavrin.dat"), "wb") as f:
            f.write(m["cover"] + b"\r\n" + b"".join(l + b"\r\n" for l in text_lines) +
                    m["end"] + b"\r\n")
        env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor",
                   SDL_AUDIODRIVER="dummy", LANG="C.UTF-8")
        self.pid, self.fd = spawn([binary], workdir, env)
        drain(self.fd, quiet=2.0)  # the cover's fade-in

    def go_to(self, line):
        # Home gives offset 1 on a long page; Up takes it to 0.
        send_unmeasured(self.fd, self.home + self.up + self.pgdn * (line // 24) + self.down * (line % 24))

    def close(self):
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)


class Less:
    name = "less"
    down, up = b"j", b"k"
    pgdn, pgup = b" ", b"b"
    end, home = b"G", b"g"

    def __init__(self, text_lines, workdir):
        path = os.path.join(workdir, "text.txt")
        with open(path, "wb") as f:
            f.write(b"".join(l + b"\n" for l in text_lines))
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LESS="", LESSHISTFILE="-")
        self.pid, self.fd = spawn(["less", "-S", path], workdir, env)
        drain(self.fd, quiet=0.5)

    def go_to(self, line):
        send_unmeasured(self.fd, b"%dg" % (line + 1))

    def close(self):
        os.write(self.fd, b"q")
        os.waitpid(self.pid, 0)


def measure(pager, line):
    """Medians in ms of Down, PgDn and End pressed at that line."""
    results = {}
    for label, key, back in (("Down", pager.down, pager.up), ("PgDn", pager.pgdn, pager.pgup)):
        pager.go_to(line)
        times = []
        for _ in range(SAMPLES):
            t = timed_key(pager.fd, key)
            if t is not None:
                times.append(t)
            send_unmeasured(pager.fd, back)
        results[label] = statistics.median(times) if times else float("nan")
    times = []
    for _ in range(SAMPLES):
        pager.go_to(line)
        t = timed_key(pager.fd, pager.end)
        if t is not None:
            times.append(t)
    results["End"] = statistics.median(times) if times else float("nan")
    return results


def measure_open(binary):
    m = format_markers(binary)
    intro = m["items"][4]  # item 5, under the bar when the menu opens
    env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor",
               SDL_AUDIODRIVER="dummy", LANG="C.UTF-8")
    print("Enter on the Intro to its last fade-in byte, median ms of 7 (fades: 1,280 ms)")
    for count in (40, 100000):
        with tempfile.TemporaryDirectory() as workdir:
            page = b"".join(b"%06d a line of the Intro, as long as an article's line\r\n" % i
                            for i in range(count))
            with open(os.path.join(workdir, "tavrin.dat"), "wb") as f:
                f.write(m["cover"] + b"\r\ncover\r\n" + m["end"] + b"\r\n" +
                        m["menu"] + b"\r\nmenu\r\n" + m["end"] + b"\r\n" +
                        intro + b"\r\n" + page + m["end"] + b"\r\n")
            pid, fd = spawn([binary], workdir, env)
            drain(fd, quiet=1.0)
            os.write(fd, b"\x1b")          # leave the cover for the menu
            drain(fd, quiet=0.5)
            times = []
            for _ in range(7):
                times.append(timed_key(fd, b"\r"))
                os.write(fd, b"\x1b")      # back to the menu
                drain(fd, quiet=0.5)
            os.kill(pid, 9)
            os.waitpid(pid, 0)
        print("%7d lines: %.1f ms" % (count, statistics.median(times)))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--open":
        return measure_open(os.path.abspath(sys.argv[2]))
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    text = [b"%06d  the same line of text in both pagers, about as long as an article's line" % i
            for i in range(1, count + 1)]
    at = [l for l in LINES_AT if l + 24 + SAMPLES * 24 < count] or [0]
    with tempfile.TemporaryDirectory() as workdir:
        pagers = [Tavrin(binary, text, workdir)]
        if shutil.which("less"):
            pagers.append(Less(text, workdir))
        else:
            print("less is not installed: tavrin alone")
        table = {p.name: {line: measure(p, line) for line in at} for p in pagers}
        for p in pagers:
            p.close()
    print("median ms of %d keys, %d-line text, 80 x 25 pty" % (SAMPLES, count))
    print("%-6s" % "key" + "".join("%24s" % ("at line %d" % l) for l in at))
    for key in ("Down", "PgDn", "End"):
        row = "%-6s" % key
        for line in at:
            t = table["tavrin"][line][key]
            if "less" in table:
                s = table["less"][line][key]
                row += "%24s" % ("%.2f / %.2f (%.1fx)" % (t, s, t / s))
            else:
                row += "%24s" % ("%.2f" % t)
        print(row)


if __name__ == "__main__":
    main()
