#!/usr/bin/env python3
"""Records the output of real programs run in an 80x24 pty here, for the tmux comparison.

    python3 record_programs.py        # in this folder; writes prog_*.bin beside it

Each program gets scripted keys with pauses; everything it writes is kept as it came.
"""
import fcntl
import os
import pty
import select
import struct
import termios
import time

COLS, ROWS = 80, 24
SAMPLE = "\n".join(f"{i:3d} the quick brown fox jumps over the lazy dog {'-' * (i % 30)}" for i in range(200)) + "\n"


def record(name, argv, keys, settle=0.6):
    pid, fd = pty.fork()
    if pid == 0:
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "HOME": "/tmp",
               "PATH": "/usr/bin:/bin", "COLUMNS": str(COLS), "LINES": str(ROWS)}
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    out = bytearray()

    def drain(seconds):
        end = time.time() + seconds
        while time.time() < end:
            r, _, _ = select.select([fd], [], [], 0.05)
            if r:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return False
                if not data:
                    return False
                out.extend(data)
        return True

    drain(settle)
    for k in keys:
        os.write(fd, k.encode())
        if not drain(0.3):
            break
    drain(0.5)
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    with open(f"prog_{name}.bin", "wb") as f:
        f.write(bytes(out))
    print(name, len(out))


with open("/tmp/nuvrel_sample.txt", "w") as f:
    f.write(SAMPLE)
record("ls", ["ls", "--color=always", "-l", "/usr/share/doc"], [])
record("vim", ["vim", "-u", "NONE", "-N", "-c", "syntax on", "/tmp/nuvrel_sample.txt"],
       ["\x06", "\x06", "G", "o", "new line typed in vim", "\x1b", "gg", "dd", ":q!\r"])
record("less", ["less", "/tmp/nuvrel_sample.txt"], [" ", " ", "b", "G", "/fox\r", "q"])
record("top", ["top", "-d", "0.3"], ["", "", "q"], settle=1.0)
