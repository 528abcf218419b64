#!/usr/bin/python3
"""The door in local mode (DOOR32.SYS comm type 0) on a pseudo-terminal, as a sysop plays it in a
console window: from the title to the main menu and out with exit code 0, the league stored.

    local_door.py COMMAND...      e.g. local_door.py /usr/lib/wine/wine64 build-windows/grodlin.exe

The drop file's path is added to the command. Wine draws a console program's screen on a
terminal with cursor moves of its own, so what the player sees is rendered (pyte, an 80 x 25
screen) before it is read. Prints one line a case and "N passed, N failed"; exit code 0 when
every case passed.
"""
import os
import pty
import select
import signal
import struct
import sys
import tempfile
import time
import fcntl
import termios

import pyte

COLUMNS, ROWS = 80, 25

# A newcomer from the title to the menu who wants nothing, then the menu's quit and its
# confirmation: each prompt and the keys that answer it.
ENTRANCE = [("Press any key", " ")] * 3 + [
    ("Champions list?", "n"), ("instructions?", "n"), ("lottery for $1?", "n")] + [
    ("Press any key", " ")] * 3 + [("? for Help", "")]
QUIT = [("", "q"), ("Are you sure you want to?", "y")]


def door32_local(name):
    lines = ["0", "0", "38400", "Local Board 1.0", "1", name, name, "255", "15", "1", "0"]
    return "".join(line + "\r\n" for line in lines)


class Screen:
    """The door on a pseudo-terminal, its output rendered as a terminal of 80 x 25 shows it."""

    def __init__(self, command, folder):
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        command = [os.path.abspath(c) if os.sep in c or os.path.exists(c) else c for c in command]
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(folder)
                os.execvp(command[0], command)
            finally:
                os._exit(127)
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.status = None
        self.screen.dirty.clear()

    def _ended(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
        return self.status is not None

    def _read(self, wait):
        """Takes what the door drew; False once the door has ended (a process of Wine's may keep
        the terminal open after it)."""
        ready, _, _ = select.select([self.master], [], [], wait)
        if not ready:
            return not self._ended()
        try:
            data = os.read(self.master, 65536)
        except OSError:  # the door and every process of its terminal have closed it
            data = b""
        if not data:
            return False
        self.stream.feed(data)
        return True

    def expect(self, text, timeout=15.0):
        """Waits until text shows on a row drawn since the last match."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            rows = [self.screen.display[r] for r in sorted(self.screen.dirty)]
            if any(text in row for row in rows):
                self.screen.dirty.clear()
                return True
            if not self._read(0.05):
                return False
        return False

    def send(self, keys):
        if keys:
            os.write(self.master, keys.encode("ascii"))

    def finish(self, timeout=15.0):
        """The door's exit code; None after timeout (the door is then killed)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self._ended():
                return self.status
            self._read(0.05)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        return None

    def shown(self):
        return "\n".join(row.rstrip() for row in self.screen.display)


def play(screen, steps):
    for prompt, keys in steps:
        if prompt and not screen.expect(prompt):
            return prompt
        screen.send(keys)
    return None


def local_play(command):
    with tempfile.TemporaryDirectory(prefix="grodlin-local-") as folder:
        with open(os.path.join(folder, "DOOR32.SYS"), "w", newline="") as f:
            f.write(door32_local("Sam Sysop"))
        screen = Screen(command + ["DOOR32.SYS"], folder)
        missing = play(screen, ENTRANCE + QUIT)
        code = screen.finish()
        league = open(os.path.join(folder, "Grodlin.Dat"), "rb").read() if os.path.exists(
            os.path.join(folder, "Grodlin.Dat")) else b""
        stored = b"Sam Sysop" in league
        passed = missing is None and code == 0 and stored
        said = ("the menu reached and left" if missing is None else f"'{missing}' never came") + \
            f", exit code {code} (wanted 0)" + ("" if stored else ", Sam Sysop not in Grodlin.Dat")
        return passed, said, screen.shown()


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    passed = failed = 0
    for name, case in [("local play to the menu and out", local_play)]:
        ok, said, shown = case(sys.argv[1:])
        print(f"{'PASS' if ok else 'FAIL'} {name}: {said}")
        if not ok:
            print("  the screen at the end:\n" + shown)
        passed, failed = passed + ok, failed + (not ok)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
