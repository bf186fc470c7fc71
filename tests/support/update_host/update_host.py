#!/usr/bin/env python3
"""Stand-in for the maker's update host: serves the files of one folder over HTTPS on 127.0.0.1.

Usage: update_host.py FOLDER CERTS
Makes a test CA ("ca.pem") and a certificate for 127.0.0.1 in CERTS with the openssl tool, prints the port
it listens on as one line, then serves until stdin closes. A missing file answers 404. Files are sent
exactly as they lie on disk, in chunks, so that a test controls every byte.
"""
import http.server
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import https_host  # noqa: E402


def main():
    folder, certs = sys.argv[1:3]

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def log_message(self, *args):
            pass

    server = https_host.serve(Handler, certs, "Nuvrel test update CA")
    # The test owns the lifetime: when it closes our stdin (or dies), the host goes too.
    sys.stdin.read()
    server.shutdown()
    os._exit(0)


if __name__ == "__main__":
    main()
