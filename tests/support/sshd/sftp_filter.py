#!/usr/bin/env python3
"""An SFTP server that misbehaves on command, for the sshd fixture's "sftp" subsystem: OpenSSH's own
sftp-server behind a filter of whole SFTP messages.

  sftp_filter.py [--hide EXTENSION]... [--refuse-rename-from TEXT]... [--log-setstat FILE]
                 [-- SFTP-SERVER-ARGUMENTS]

--hide leaves an extension out of the server's version message, as a server without it would send it.
--refuse-rename-from answers a RENAME whose source path contains TEXT with a failure, never passing it on.
--log-setstat appends a line "setstat PATH MODE" (MODE in octal, "-" when not set) to FILE for every SETSTAT,
before passing it on, so that a test that has seen its answer knows every such request sent before it.
"""
import struct
import subprocess
import sys
import threading

SERVER = "/usr/lib/openssh/sftp-server"
VERSION, SETSTAT, RENAME, STATUS, FAILURE = 2, 9, 18, 101, 4
ATTR_SIZE, ATTR_UIDGID, ATTR_PERMISSIONS = 1, 2, 4


def read_exact(stream, n):
    data = b""
    while len(data) < n:
        part = stream.read(n - len(data))
        if not part:
            return None
        data += part
    return data


def read_packet(stream):
    head = read_exact(stream, 4)
    if head is None:
        return None
    (length,) = struct.unpack(">I", head)
    return read_exact(stream, length)


def string_at(body, at):
    (n,) = struct.unpack(">I", body[at : at + 4])
    return body[at + 4 : at + 4 + n], at + 4 + n


def framed(body):
    return struct.pack(">I", len(body)) + body


def main():
    args = sys.argv[1:]
    hide, refuse, server_args, setstat_log = set(), [], [], None
    while args:
        a = args.pop(0)
        if a == "--hide":
            hide.add(args.pop(0).encode())
        elif a == "--log-setstat":
            setstat_log = args.pop(0)
        elif a == "--refuse-rename-from":
            refuse.append(args.pop(0).encode())
        elif a == "--":
            server_args, args = args, []
    server = subprocess.Popen([SERVER] + server_args, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    to_client = sys.stdout.buffer
    lock = threading.Lock()

    def send_client(body):
        with lock:
            to_client.write(framed(body))
            to_client.flush()

    def from_server():
        first = True
        while True:
            body = read_packet(server.stdout)
            if body is None:
                break
            if first and body[0] == VERSION:
                out, at = body[:5], 5
                while at < len(body):
                    name, at = string_at(body, at)
                    data, at = string_at(body, at)
                    if name not in hide:
                        out += framed(name) + framed(data)
                body = out
            first = False
            send_client(body)
        to_client.close()

    pump = threading.Thread(target=from_server, daemon=True)
    pump.start()
    stdin = sys.stdin.buffer
    while True:
        body = read_packet(stdin)
        if body is None:
            break
        if body[0] == RENAME:
            (rid,) = struct.unpack(">I", body[1:5])
            source, _ = string_at(body, 5)
            if any(t in source for t in refuse):
                msg = b"refused by the test filter"
                send_client(bytes([STATUS]) + struct.pack(">II", rid, FAILURE) + framed(msg) + framed(b""))
                continue
        if body[0] == SETSTAT and setstat_log:
            path, at = string_at(body, 5)
            (flags,) = struct.unpack(">I", body[at : at + 4])
            at += 4 + (8 if flags & ATTR_SIZE else 0) + (8 if flags & ATTR_UIDGID else 0)
            mode = "%o" % struct.unpack(">I", body[at : at + 4])[0] if flags & ATTR_PERMISSIONS else "-"
            with open(setstat_log, "a") as log:
                log.write("setstat %s %s\n" % (path.decode(errors="replace"), mode))
        server.stdin.write(framed(body))
        server.stdin.flush()
    server.stdin.close()
    pump.join()
    server.wait()


if __name__ == "__main__":
    main()
