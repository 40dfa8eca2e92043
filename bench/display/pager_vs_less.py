#!/usr/bin/env python3
"""The pager's keys against less on the same text, through a pseudo-terminal.

Usage: bench/display/pager_vs_less.py build/shell/tavrin [LINES]
       bench/display/pager_vs_less.py --open build/shell/tavrin
       bench/display/pager_vs_less.py --instructions build/shell/tavrin

Generates LINES lines (100,000 by default) of varied prose, each padded with
blanks to 79 columns as tavrin-mkdat pads a page's lines, shows them as the
cover page of a scratch magazine in tavrin (--mute, 24-bit colour) and as a
file in less, both on an 80 x 25 pty, and presses each movement key in turn
in one and then the other, alternating, 21 times at each of lines 0, 1,000,
32,000 and 99,000. For every key: the time from its bytes written to the last
byte of the redraw it causes (the output is over once the pty has been quiet
for 50 ms), the bytes of that redraw, and the CPU time the pager's threads
took meanwhile (from /proc/PID/task/*/schedstat). Every sample's screen is
read back through libvterm and checked against the key table: the 24 lines
the key must show. Prints medians and the ratio tavrin / less. Skips less
when it is not installed.

With --open: the time and the bytes from Enter in the menu to the last byte
of the page's fade-in (its fades take 1,280 ms), on a page of 40 lines and
one of 100,000, and the bytes from the start of the bundled issue to its
cover's fade-in and from Enter on its Intro to the Intro's fade-in; each for a terminal of 24-bit colour, of 256 colours, one
whose palette is settable (the pty answers the palette questions as xterm
does) and the Linux console.

With --instructions: the instructions of one Down and one Up at line 1,000,
counted by callgrind (valgrind) in both pagers, mean of 20 pairs.

With --escape: the time from a key on the cover to the first byte of the
fade that answers it, median of 11 starts: Esc where the terminal gives no
answer to the kitty keyboard question (a lone ESC byte, told from the start
of a sequence by waiting), Esc where it does (CSI 27 u), and "q".

The section markers come from the build's format_tool (build/tests/e2e/,
beside build/shell/ of the binary).
"""

import ctypes
import glob
import os
import pty
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

QUIET_S = 0.05        # the redraw is over once nothing came for this long
SAMPLES = 21
LINES_AT = [0, 1000, 32000, 99000]
WIDTH = 79            # tavrin-mkdat pads page lines to this many columns
ROWS = 24             # lines on view in both pagers

WORDS = ("the cold tapes of four northern towns a lighthouse keeper's widow sysop reverb stone "
         "silence cathedral doom tracker music winter story of FM samples and his setup palm "
         "muting power chords tremolo picking in tab picks of the season rated readers' charts "
         "news and rumours board adverts greetings who did what how to reach the editors").split()


def prose(count, seed=1993):
    """Lines of words of every length up to 78 columns, padded to 79."""
    rng = random.Random(seed)
    lines = []
    for _ in range(count):
        width = rng.choice((0, 12, 30, 45, 60, 70, 76, 78, 78, 78))
        line = ""
        while len(line) < width:
            line += rng.choice(WORDS) + " "
        line = line[:width].rstrip()
        lines.append(line.ljust(WIDTH).encode())
    return lines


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


class Screen:
    """libvterm, read back as text: what the terminal shows."""

    class Rect(ctypes.Structure):
        _fields_ = [("start_row", ctypes.c_int), ("end_row", ctypes.c_int),
                    ("start_col", ctypes.c_int), ("end_col", ctypes.c_int)]

    lib = None

    def __init__(self, rows=25, columns=80):
        if Screen.lib is None:
            Screen.lib = ctypes.CDLL("libvterm.so.0")
            Screen.lib.vterm_new.restype = ctypes.c_void_p
            Screen.lib.vterm_obtain_screen.restype = ctypes.c_void_p
            Screen.lib.vterm_obtain_screen.argtypes = [ctypes.c_void_p]
            Screen.lib.vterm_set_utf8.argtypes = [ctypes.c_void_p, ctypes.c_int]
            Screen.lib.vterm_screen_reset.argtypes = [ctypes.c_void_p, ctypes.c_int]
            Screen.lib.vterm_input_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
            Screen.lib.vterm_screen_get_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                                         Screen.Rect]
        self.columns = columns
        self.vt = Screen.lib.vterm_new(rows, columns)
        Screen.lib.vterm_set_utf8(self.vt, 1)
        self.screen = Screen.lib.vterm_obtain_screen(self.vt)
        Screen.lib.vterm_screen_reset(self.screen, 1)

    def feed(self, data):
        Screen.lib.vterm_input_write(self.vt, data, len(data))

    def row(self, r):
        buf = ctypes.create_string_buffer(1024)
        n = Screen.lib.vterm_screen_get_text(self.screen, buf, len(buf), Screen.Rect(r, r + 1, 0, self.columns))
        return buf.raw[:n].decode("utf-8", "replace").rstrip()


def spawn(argv, cwd, env, typed_ahead=b""):
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.chdir(cwd)
        os.execvpe(argv[0], argv, env)
    if typed_ahead:
        os.write(fd, typed_ahead)
    return pid, fd


def cpu_ns(pid):
    """CPU time of every thread of the process so far."""
    total = 0
    for stat in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            with open(stat) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


class Pty:
    def __init__(self, pid, fd):
        self.pid, self.fd = pid, fd
        self.screen = Screen()

    def drain(self, quiet=QUIET_S, limit=60.0):
        """Reads until the pty is quiet: (time of the last byte or None, bytes)."""
        last, got = None, bytearray()
        end = time.monotonic() + limit
        while time.monotonic() < end:
            ready, _, _ = select.select([self.fd], [], [], quiet)
            if not ready:
                break
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                break
            if not data:
                break
            got += data
            last = time.monotonic()
        self.screen.feed(bytes(got))
        return last, bytes(got)

    def timed(self, key):
        """(ms to the last byte, bytes, CPU ms) of one key."""
        cpu = cpu_ns(self.pid)
        start = time.monotonic()
        os.write(self.fd, key)
        last, data = self.drain()
        cpu = (cpu_ns(self.pid) - cpu) / 1e6
        return (None if last is None else (last - start) * 1000.0), len(data), cpu

    def send(self, keys):
        for i in range(0, len(keys), 256):
            os.write(self.fd, keys[i:i + 256])
            self.drain(quiet=0.01)
        self.drain()

    def shows(self, lines, offset):
        """Whether rows 1-24 show lines offset + 1 to offset + 24."""
        return all(self.screen.row(r) == lines[offset + r].decode().rstrip() for r in range(ROWS))


class Tavrin(Pty):
    name = "tavrin"
    keys = {"Down": b"\x1b[B", "Up": b"\x1b[A", "PgDn": b"\x1b[6~", "PgUp": b"\x1b[5~",
            "End": b"\x1b[F", "Home": b"\x1b[H"}

    def __init__(self, binary, text_lines, workdir):
        m = format_markers(binary)
        with open(os.path.join(workdir, "tavrin.dat"), "wb") as f:
            f.write(m["cover"] + b"\r\n" + b"".join(l + b"\r\n" for l in text_lines) + m["end"] + b"\r\n")
        env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor", LANG="C.UTF-8")
        Pty.__init__(self, *spawn([binary, "--mute"], workdir, env))
        self.drain(quiet=2.0)  # the cover's fade-in

    def go_to(self, line):
        # Home gives offset 1 on a long page; Up takes it to 0.
        k = self.keys
        self.send(k["Home"] + k["Up"] + k["PgDn"] * (line // 24) + k["Down"] * (line % 24))

    def close(self):
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)


class Less(Pty):
    name = "less"
    keys = {"Down": b"j", "Up": b"k", "PgDn": b" ", "PgUp": b"b", "End": b"G", "Home": b"g"}

    def __init__(self, text_lines, workdir, argv=()):
        path = os.path.join(workdir, "text.txt")
        with open(path, "wb") as f:
            f.write(b"".join(l + b"\n" for l in text_lines))
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LESS="", LESSHISTFILE="-")
        Pty.__init__(self, *spawn(list(argv) + ["less", "-S", path], workdir, env))
        self.drain(quiet=0.5)

    def go_to(self, line):
        self.send(b"%dg" % (line + 1))

    def close(self):
        os.write(self.fd, b"q")
        os.waitpid(self.pid, 0)


def expected_offset(key, line, count):
    """The key table: the first line on view after the key, from offset `line`."""
    return {"Down": min(line + 1, count - ROWS), "Up": max(line - 1, 0),
            "PgDn": min(line + ROWS, count - ROWS), "End": count - ROWS}[key]


def measure(pagers, lines, line):
    """For each pager and key: medians of (ms, bytes, CPU ms), the keys
    pressed in one pager and then the other, in turn."""
    count = len(lines)
    results = {p.name: {} for p in pagers}
    for key, back in (("Down", "Up"), ("Up", "Down"), ("PgDn", "PgUp"), ("End", None)):
        start = line + 1 if key == "Up" else line
        samples = {p.name: [] for p in pagers}
        for p in pagers:
            p.go_to(start)
        for _ in range(SAMPLES):
            for p in pagers:
                sample = p.timed(p.keys[key])
                if not p.shows(lines, expected_offset(key, start, count)):
                    sys.exit("%s: %s at line %d does not show what the key table says" % (p.name, key, start))
                if sample[0] is not None:
                    samples[p.name].append(sample)
                if back:
                    # PgUp stops at offset 1 in tavrin, where Up takes it to 0.
                    p.send(p.keys[back] + (p.keys["Up"] if back == "PgUp" and start == 0 else b""))
                else:
                    p.go_to(start)
        for p in pagers:
            s = samples[p.name]
            results[p.name][key] = tuple(statistics.median(x[i] for x in s) if s else float("nan") for i in range(3))
    return results


def measure_keys(binary, count):
    text = prose(count)
    at = [l for l in LINES_AT if l + 24 + SAMPLES * 24 < count] or [0]
    with tempfile.TemporaryDirectory() as workdir:
        pagers = [Tavrin(binary, text, workdir)]
        if shutil.which("less"):
            pagers.append(Less(text, workdir))
        else:
            print("less is not installed: tavrin alone")
        table = {line: measure(pagers, text, line) for line in at}
        for p in pagers:
            p.close()
    print("median of %d keys, %d lines of prose padded to %d columns, 80 x 25 pty, tavrin / less" %
          (SAMPLES, count, WIDTH))
    for what, i, unit in (("time", 0, "ms"), ("bytes", 1, "B"), ("CPU", 2, "ms")):
        print("\n%s (%s)" % (what, unit))
        print("%-6s" % "key" + "".join("%26s" % ("at line %d" % l) for l in at))
        for key in ("Down", "Up", "PgDn", "End"):
            row = "%-6s" % key
            for line in at:
                t = table[line]["tavrin"][key][i]
                if "less" in table[line]:
                    s = table[line]["less"][key][i]
                    fmt = "%.0f / %.0f (%.2fx)" if i == 1 else "%.3f / %.3f (%.2fx)"
                    row += "%26s" % (fmt % (t, s, t / s if s else float("nan")))
                else:
                    row += "%26s" % ("%.3f" % t)
            print(row)


# A terminal whose palette can be set answers the palette questions as
# xterm does, before its answer to DA1.
PALETTE_ANSWERS = b"".join(b"\x1b]4;%d;rgb:%s\x1b\\" % (n, b"/".join([b"%04x" % (0x5555 * (n % 4))] * 3))
                           for n in range(16)) + b"\x1b[?62;22c"

TERMINALS = (
    ("24-bit colour", {"TERM": "xterm-256color", "COLORTERM": "truecolor"}, b""),
    ("256 colours", {"TERM": "xterm-256color"}, b""),
    ("settable palette", {"TERM": "xterm-256color", "COLORTERM": "truecolor"}, PALETTE_ANSWERS),
    ("Linux console", {"TERM": "linux"}, b""),
)


def environment(extra):
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", LANG="C.UTF-8", **extra)
    if "COLORTERM" not in extra:
        env.pop("COLORTERM", None)
    return env


def measure_open(binary):
    m = format_markers(binary)
    intro = m["items"][4]  # item 5, under the bar when the menu opens
    source = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(binary))), "magazine", "tavrin.dat")
    print("Enter on the Intro to its last fade-in byte (fades: 1,280 ms), median of 7; "
          "the start of the bundled issue to its cover's fade-in")
    for name, extra, answers in TERMINALS:
        env = environment(extra)
        for count in (40, 100000):
            with tempfile.TemporaryDirectory() as workdir:
                page = b"".join(l + b"\r\n" for l in prose(count))
                with open(os.path.join(workdir, "tavrin.dat"), "wb") as f:
                    f.write(m["cover"] + b"\r\ncover\r\n" + m["end"] + b"\r\n" +
                            m["menu"] + b"\r\nmenu\r\n" + m["end"] + b"\r\n" +
                            intro + b"\r\n" + page + m["end"] + b"\r\n")
                p = Pty(*spawn([binary], workdir, env, answers))
                p.drain(quiet=1.0)
                os.write(p.fd, b"\x1b")          # leave the cover for the menu
                p.drain(quiet=0.5)
                times, sizes = [], []
                for _ in range(7):
                    start = time.monotonic()
                    os.write(p.fd, b"\r")
                    last, data = p.drain(quiet=0.3)
                    times.append((last - start) * 1000.0)
                    sizes.append(len(data))
                    os.write(p.fd, b"\x1b")      # back to the menu
                    p.drain(quiet=0.5)
                os.kill(p.pid, 9)
                os.waitpid(p.pid, 0)
            print("%-17s open, %6d lines: %7.1f ms, %8d bytes" %
                  (name, count, statistics.median(times), statistics.median(sizes)))
        if os.path.exists(source):
            with tempfile.TemporaryDirectory() as workdir:
                shutil.copy(source, os.path.join(workdir, "tavrin.dat"))
                p = Pty(*spawn([binary], workdir, env, answers))
                _, data = p.drain(quiet=1.0)
                os.write(p.fd, b"\x1b")          # the cover for the menu
                p.drain(quiet=1.0)
                start = time.monotonic()
                os.write(p.fd, b"\r")            # the Intro, under the bar
                last, article = p.drain(quiet=1.0)
                os.kill(p.pid, 9)
                os.waitpid(p.pid, 0)
            print("%-17s start of the bundled issue to its cover: %d bytes" % (name, len(data)))
            print("%-17s its Intro opened from the menu: %.1f ms, %d bytes" %
                  (name, (last - start) * 1000.0, len(article)))


def callgrind_pair(pager, workdir, pairs=20):
    """Instructions of one Down and one Up, under callgrind."""
    pager.go_to(1000)
    subprocess.run(["callgrind_control", "-i", "on", str(pager.pid)], check=True, capture_output=True)
    for _ in range(pairs):
        os.write(pager.fd, pager.keys["Down"])
        pager.drain(quiet=0.3)
        os.write(pager.fd, pager.keys["Up"])
        pager.drain(quiet=0.3)
    subprocess.run(["callgrind_control", "-i", "off", str(pager.pid)], check=True, capture_output=True)
    subprocess.run(["callgrind_control", "-d", str(pager.pid)], check=True, capture_output=True)
    total = 0
    for out in glob.glob(os.path.join(workdir, "cg.%s.*" % pager.name)):
        with open(out) as f:
            for line in f:
                if line.startswith("summary:") or line.startswith("totals:"):
                    total = max(total, int(line.split()[1]))
    return total / pairs


def measure_instructions(binary):
    if not shutil.which("valgrind"):
        sys.exit("valgrind is not installed")
    text = prose(2000)
    print("instructions of one Down and one Up at line 1,000 (callgrind, mean of 20 pairs)")
    with tempfile.TemporaryDirectory() as workdir:
        grind = lambda name: ["valgrind", "--tool=callgrind", "--instr-atstart=no",
                              "--callgrind-out-file=" + os.path.join(workdir, "cg.%s.%%p" % name)]
        m = format_markers(binary)
        with open(os.path.join(workdir, "tavrin.dat"), "wb") as f:
            f.write(m["cover"] + b"\r\n" + b"".join(l + b"\r\n" for l in text) + m["end"] + b"\r\n")
        env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor", LANG="C.UTF-8")
        t = Tavrin.__new__(Tavrin)
        Pty.__init__(t, *spawn(grind("tavrin") + [binary, "--mute"], workdir, env))
        t.drain(quiet=5.0)
        tavrin = callgrind_pair(t, workdir)
        t.close()
        less = None
        if shutil.which("less"):
            l = Less(text, workdir, grind("less"))
            l.drain(quiet=3.0)
            less = callgrind_pair(l, workdir)
            l.close()
    print("tavrin %.0f" % tavrin + ("" if less is None else ", less %.0f (%.2fx)" % (less, tavrin / less)))


def measure_escape(binary):
    m = format_markers(binary)
    env = environment({"TERM": "xterm-256color", "COLORTERM": "truecolor"})
    print("a key on the cover to the first byte of its fade, median of 11 starts")
    for name, answers, key in (("Esc, no kitty keyboard", b"", b"\x1b"),
                               ("Esc, kitty keyboard", b"\x1b[?0u\x1b[?62;22c", b"\x1b[27u"),
                               ("q", b"", b"q")):
        times = []
        for _ in range(11):
            with tempfile.TemporaryDirectory() as workdir:
                with open(os.path.join(workdir, "tavrin.dat"), "wb") as f:
                    f.write(m["cover"] + b"\r\ncover\r\n" + m["end"] + b"\r\n")
                p = Pty(*spawn([binary, "--mute"], workdir, env, answers))
                p.drain(quiet=1.0)
                start = time.monotonic()
                os.write(p.fd, key)
                ready, _, _ = select.select([p.fd], [], [], 5.0)
                if ready:
                    times.append((time.monotonic() - start) * 1000.0)
                os.kill(p.pid, 9)
                os.waitpid(p.pid, 0)
        print("%-24s %.1f ms" % (name, statistics.median(times)))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--escape":
        return measure_escape(os.path.abspath(sys.argv[2]))
    if len(sys.argv) == 3 and sys.argv[1] == "--open":
        return measure_open(os.path.abspath(sys.argv[2]))
    if len(sys.argv) == 3 and sys.argv[1] == "--instructions":
        return measure_instructions(os.path.abspath(sys.argv[2]))
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    measure_keys(os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 100000)


if __name__ == "__main__":
    main()
