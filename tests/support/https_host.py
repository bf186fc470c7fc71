"""HTTPS on 127.0.0.1 for the stand-ins of the maker's hosts (the relay, the update host).

make_certificates(folder, ca_name) makes, with the openssl tool, a test CA ("ca.pem", named ca_name) and a
certificate for 127.0.0.1 signed by it in `folder`; the tests trust that CA alone. serve(handler, folder,
ca_name) starts a threading HTTP server behind TLS with them, prints its port as one line and answers the
server, which serves on a thread of its own.
"""
import http.server
import os
import ssl
import subprocess
import threading


def make_certificates(folder, ca_name):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True)
    p = lambda name: os.path.join(folder, name)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    run("req", "-x509", *ec, "-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj",
        "/CN=" + ca_name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
        "keyUsage=critical,keyCertSign")
    run("req", *ec, "-keyout", p("server.key"), "-out", p("server.csr"), "-subj", "/CN=127.0.0.1")
    with open(p("server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"), "-CAcreateserial",
        "-out", p("server.pem"), "-days", "2", "-extfile", p("server.ext"))
    return p("server.pem"), p("server.key")


def serve(handler, folder, ca_name):
    cert, key = make_certificates(folder, ca_name)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server
