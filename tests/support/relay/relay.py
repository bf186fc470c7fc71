#!/usr/bin/env python3
"""Stand-in for the maker's relay: mailboxes and browser-access grants over HTTPS on 127.0.0.1.

Usage: relay.py FOLDER
Makes a test CA ("ca.pem") and a certificate for 127.0.0.1 in FOLDER with the openssl tool, prints the
port as one line, then reads one JSON command per line on stdin and answers each with one JSON
line on stdout; stdin closing stops it. Commands:
  {"cmd": "fault", "route": "GET /v1/box/{id}", "status": 500, "body": "oops\\n", "times": 1}
      the next `times` requests of that route get this answer instead; "hang": true accepts and never
      answers, "drop": true closes the connection unanswered, "size": n answers n bytes of "x",
      "delay": seconds waits first, "hold": true waits for {"cmd": "release", "route": ...}
  {"cmd": "log"}      every request so far: method, path, authorization, body
  {"cmd": "expire", "id": "..."}  the mailbox or grant is gone, as after its time on the relay
  {"cmd": "boxes"}    the ids of the live mailboxes
  {"cmd": "clear"}    drops the faults not yet played
  {"cmd": "stream", "box": "...", "t": 0}  listens on a new 127.0.0.1 port (answered as "port") for one
      browser connection; when it comes, asks the grant's phone for stream "stream" to target t and pipes
      that connection through the phone's stream WebSocket
  {"cmd": "control", "box": "...", "text": "..."}  sends a text message on the phone's control socket
  {"cmd": "end", "box": "...", "code": 4404}  closes the phone's control socket with that code; 1006
      drops it without a close frame
  {"cmd": "phone", "box": "..."}  how often the phone logged in ("logins") and whether it is on now ("on")
WebSockets: "/v1/web/{id}/phone" (control) and "/v1/web/{id}/phone/{n}" (stream n); the first message
must be {"auth": token} of a live grant, else the socket is closed with 4403 (4404 for an unknown grant).
Rules of its own: tokens are checked against the SHA-256 hashes given at creation, a second PUT of a
mailbox is refused with 409, and a mailbox lives `ttl` seconds (600).
"""
import base64
import hashlib
import http.server
import json
import os
import re
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import https_host  # noqa: E402

TTL = 600
PREFIX = "/nuvrel-relay"
lock = threading.Lock()
boxes = {}
grants = {}
faults = {}
held = {}
log = []
stopping = threading.Event()


def token_hash(token):
    return base64.urlsafe_b64encode(hashlib.sha256(token.encode("utf-8")).digest()).rstrip(b"=").decode()


WS_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
phones = {}       # box -> {"conn": WebSocket or None, "logins": n}
streams = {}      # (box, n) -> {"ready": Event, "ws": WebSocket}
stream_ids = [100]


class WebSocket:
    """The server end of one WebSocket over the handler's connection."""

    def __init__(self, handler):
        self.h = handler
        self.write_lock = threading.Lock()
        self.closed = False

    def send(self, opcode, payload):
        head = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            head += bytes([n])
        elif n < 65536:
            head += bytes([126]) + n.to_bytes(2, "big")
        else:
            head += bytes([127]) + n.to_bytes(8, "big")
        with self.write_lock:
            if self.closed:
                return
            try:
                self.h.wfile.write(head + payload)
                self.h.wfile.flush()
            except OSError:
                self.closed = True

    def close(self, code):
        self.send(8, code.to_bytes(2, "big"))
        self.closed = True

    def drop(self):
        with self.write_lock:
            self.closed = True
            try:
                self.h.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def frame(self):
        """One frame: (opcode, payload), or None at the end of the connection."""
        head = self.h.rfile.read(2)
        if len(head) < 2:
            return None
        opcode, n = head[0] & 0x0F, head[1] & 0x7F
        if n == 126:
            n = int.from_bytes(self.h.rfile.read(2), "big")
        elif n == 127:
            n = int.from_bytes(self.h.rfile.read(8), "big")
        mask = self.h.rfile.read(4) if head[1] & 0x80 else b"\0\0\0\0"
        data = self.h.rfile.read(n)
        if len(data) < n:
            return None
        return opcode, bytes(b ^ mask[i % 4] for i, b in enumerate(data))

    def message(self):
        """The next text or binary message (opcode, bytes); pings answered; None when closed."""
        parts, kind = [], None
        while True:
            f = self.frame()
            if f is None:
                return None
            opcode, data = f
            if opcode == 8:
                self.close(1000)
                return None
            if opcode == 9:
                self.send(10, data)
                continue
            if opcode == 10:
                continue
            if opcode in (1, 2):
                kind = opcode
            parts.append(data)
            return kind, b"".join(parts)


def route_of(method, path):
    m = re.fullmatch(r"/v1/(box|web)(?:/([^/]+)(/offer)?)?", path)
    if not m:
        return None, None
    kind, ident, offer = m.groups()
    if ident is None:
        return method + " /v1/" + kind, None
    return method + " /v1/" + kind + "/{id}" + ("/offer" if offer else ""), ident


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", content_type="application/json"):
        self.send_response(status)
        if body:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)

    def json_answer(self, status, value):
        self.answer(status, json.dumps(value).encode("utf-8"))

    def box_token(self):
        header = self.headers.get("Authorization", "")
        return header[4:] if header.startswith("Box ") else None

    def handle_any(self, method):
        ws = re.fullmatch(r"/nuvrel-relay/v1/web/([^/]+)/phone(?:/(\d+))?", self.path)
        if method == "GET" and ws and self.headers.get("Upgrade", "").lower() == "websocket":
            return self.web_socket(ws.group(1), ws.group(2))
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        path = self.path[len(PREFIX):] if self.path.startswith(PREFIX) else "?"
        route, ident = route_of(method, path)
        with lock:
            log.append({"method": method, "path": self.path, "auth": self.headers.get("Authorization"),
                        "body": raw.decode("utf-8", "replace")})
            fault = faults.get(route)
            if fault:
                fault["times"] -= 1
                if fault["times"] <= 0:
                    del faults[route]
        if fault:
            return self.play(fault)
        if route is None:
            return self.answer(404, b"no such route", "text/plain")
        try:
            body = json.loads(raw) if raw else None
        except ValueError:
            return self.answer(400, b"bad json", "text/plain")
        with lock:
            status, value = self.dispatch(route, ident, body)
        if isinstance(value, (dict, list)):
            self.json_answer(status, value)
        else:
            self.answer(status, (value or "").encode("utf-8"), "text/plain")

    def web_socket(self, box, stream):
        with lock:
            log.append({"method": "WS", "path": self.path, "auth": None, "body": ""})
        key = self.headers.get("Sec-WebSocket-Key", "")
        accept = base64.b64encode(hashlib.sha1((key + WS_GUID).encode()).digest()).decode()
        self.send_response(101)
        self.send_header("Upgrade", "websocket")
        self.send_header("Connection", "Upgrade")
        self.send_header("Sec-WebSocket-Accept", accept)
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        ws = WebSocket(self)
        first = ws.message()
        try:
            auth = json.loads(first[1])["auth"] if first else None
        except (ValueError, KeyError, TypeError):
            auth = None
        with lock:
            grant = grants.get(box)
        if grant is None:
            return ws.close(4404)
        if not isinstance(auth, str) or token_hash(auth) != grant["auth_hash"]:
            return ws.close(4403)
        if stream is None:
            with lock:
                phone = phones.setdefault(box, {"conn": None, "logins": 0})
                phone["conn"] = ws
                phone["logins"] += 1
            while ws.message() is not None:
                pass
            with lock:
                if phones[box]["conn"] is ws:
                    phones[box]["conn"] = None
            return
        with lock:
            slot = streams.get((box, int(stream)))
        if slot is None:
            return ws.close(4404)
        slot["ws"] = ws
        slot["ready"].set()
        browser = slot["browser"]
        while True:
            m = ws.message()
            if m is None:
                break
            try:
                browser.sendall(m[1])
            except OSError:
                break
        try:
            browser.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def play(self, fault):
        if fault.get("delay"):
            time.sleep(fault["delay"])
        if fault.get("hold"):
            fault["released"].wait()
        if fault.get("hang"):
            stopping.wait()
            return
        if fault.get("drop"):
            self.close_connection = True
            # The buffered files keep the descriptor open; shutdown ends the connection at once.
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if "size" in fault:
            return self.answer(fault.get("status", 200), b"x" * fault["size"], "text/plain")
        self.answer(fault.get("status", 200), fault.get("body", "").encode("utf-8"), "text/plain")

    def dispatch(self, route, ident, body):
        now = time.time()
        for table in (boxes, grants):
            for k in [k for k, v in table.items() if v["expires"] < now]:
                del table[k]
        token = self.box_token()
        if route == "POST /v1/box":
            if not isinstance(body, dict) or not all(isinstance(body.get(k), str)
                                                     for k in ("id", "auth_hash", "read_hash", "offer")):
                return 400, "bad body"
            if body["id"] in boxes:
                return 409, "exists"
            boxes[body["id"]] = {"auth_hash": body["auth_hash"], "read_hash": body["read_hash"],
                                 "offer": body["offer"], "e": None, "expires": now + TTL}
            return 201, {}
        box = boxes.get(ident)
        if route == "GET /v1/box/{id}":
            if box is None:
                return 404, "unknown"
            if token is None or token_hash(token) != box["read_hash"]:
                return 403, "forbidden"
            return (204, None) if box["e"] is None else (200, {"e": box["e"]})
        if route == "GET /v1/box/{id}/offer":
            if box is None:
                return 404, "unknown"
            if token is None or token_hash(token) != box["auth_hash"]:
                return 403, "forbidden"
            return 200, {"offer": box["offer"]}
        if route == "PUT /v1/box/{id}":
            if box is None:
                return 404, "unknown"
            if not isinstance(body, dict) or not isinstance(body.get("auth"), str) or \
                    token_hash(body["auth"]) != box["auth_hash"]:
                return 403, "forbidden"
            if box["e"] is not None:
                return 409, "already delivered"
            box["e"] = body.get("e")
            return 200, {}
        if route == "DELETE /v1/box/{id}":
            if box is None:
                return 404, "unknown"
            if token is None or token_hash(token) != box["read_hash"]:
                return 403, "forbidden"
            del boxes[ident]
            return 204, None
        grant = grants.get(ident)
        if route == "PUT /v1/web/{id}":
            if not isinstance(body, dict) or not isinstance(body.get("auth"), str):
                return 400, "bad body"
            if grant is not None:
                return 409, "exists"
            grants[ident] = {"auth_hash": token_hash(body["auth"]), "expires": float(body.get("until", 0))}
            return 200, {}
        if route in ("GET /v1/web/{id}", "DELETE /v1/web/{id}"):
            if grant is None:
                return 404, None
            if token is None or token_hash(token) != grant["auth_hash"]:
                return 403, None
            if route.startswith("DELETE"):
                del grants[ident]
            return 204, None
        return 405, "no such method"

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_DELETE(self):
        self.handle_any("DELETE")


def serve_stream(listener, box, sid, target):
    listener.settimeout(30)
    try:
        browser, _ = listener.accept()
    except OSError:
        return
    finally:
        listener.close()
    slot = {"ready": threading.Event(), "ws": None, "browser": browser}
    with lock:
        streams[(box, sid)] = slot
        control = phones.get(box, {}).get("conn")
    if control is None:
        return browser.close()
    control.send(1, json.dumps({"open": sid, "t": target}).encode())
    if not slot["ready"].wait(30):
        return browser.close()
    ws = slot["ws"]
    while True:
        try:
            data = browser.recv(65536)
        except OSError:
            data = b""
        if not data:
            break
        ws.send(2, data)
    ws.close(1000)


def command(line):
    c = json.loads(line)
    if c["cmd"] == "stream":
        listener = socket.create_server(("127.0.0.1", 0))
        with lock:
            stream_ids[0] += 1
            sid = stream_ids[0]
        threading.Thread(target=serve_stream, args=(listener, c["box"], sid, c.get("t", 0)),
                         daemon=True).start()
        return {"port": listener.getsockname()[1], "stream": sid}
    if c["cmd"] in ("control", "end"):
        with lock:
            phone = phones.get(c["box"], {})
            conn = phone.get("conn")
            if c["cmd"] == "end" and conn is not None:
                phone["conn"] = None  # off from now on, whenever its reader sees the end
        if conn is None:
            return {"error": "no phone"}
        if c["cmd"] == "control":
            conn.send(1, c["text"].encode())
        elif c["code"] == 1006:
            conn.drop()
        else:
            conn.close(c["code"])
        return {"ok": True}
    if c["cmd"] == "phone":
        with lock:
            p = phones.get(c["box"], {"conn": None, "logins": 0})
            return {"logins": p["logins"], "on": p["conn"] is not None}
    with lock:
        if c["cmd"] == "fault":
            c.setdefault("times", 1)
            c["released"] = threading.Event()
            faults[c["route"]] = c
            held[c["route"]] = c["released"]
            return {"ok": True}
        if c["cmd"] == "log":
            return {"log": list(log)}
        if c["cmd"] == "expire":
            boxes.pop(c["id"], None)
            grants.pop(c["id"], None)
            return {"ok": True}
        if c["cmd"] == "release":
            held.pop(c["route"]).set()
            return {"ok": True}
        if c["cmd"] == "clear":
            faults.clear()
            return {"ok": True}
        if c["cmd"] == "boxes":
            return {"boxes": sorted(boxes)}
    return {"error": "unknown command"}


def main():
    server = https_host.serve(Handler, sys.argv[1], "Nuvrel test relay CA")
    for line in sys.stdin:
        if line.strip():
            print(json.dumps(command(line)), flush=True)
    stopping.set()
    server.shutdown()
    os._exit(0)


if __name__ == "__main__":
    main()
