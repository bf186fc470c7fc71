#!/usr/bin/env python3
"""Stand-in for the maker's update host: serves the files of one folder over HTTPS on 127.0.0.1.

Usage: update_host.py FOLDER CERT KEY
Prints the port it listens on as one line, then serves until stdin closes. A missing file answers 404.
Files are sent exactly as they lie on disk, in chunks, so that a test controls every byte.
"""
import http.server
import os
import ssl
import sys
import threading


def main():
    folder, cert, key = sys.argv[1:4]

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # The test owns the lifetime: when it closes our stdin (or dies), the host goes too.
    sys.stdin.read()
    server.shutdown()
    os._exit(0)


if __name__ == "__main__":
    main()
