#!/usr/bin/env python3
"""Stand-in for a device that already has servers: derives the link secrets from a code, reads the new
device's sealed offer from the relay, seals a payload to its X25519 key and deposits it.

Usage:
  sender.py fixture                       prints one fixed case (code, keys, nonce, payload, sealed text)
  sender.py send BASE CA CODE PAYLOAD     fetches the offer, puts the payload (a JSON file); prints the
                                          offer's fields as JSON. Exit 1 with the status on a refusal.
Written from the protocol alone; it shares nothing with the client but the label constants.
"""
import base64
import hashlib
import json
import os
import ssl
import sys
import urllib.error
import urllib.request

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

import labels

L = labels.load()


def b64u(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def unb64u(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def hkdf(ikm, salt, info, length):
    return HKDF(algorithm=hashes.SHA256(), length=length, salt=salt, info=info).derive(ikm)


def normalize(text):
    code = "".join(c for c in text.upper() if not c.isspace() and c != "-")
    code = code.replace("O", "0").replace("I", "1").replace("L", "1")
    if len(code) != 12 or any(c not in "0123456789ABCDEFGHJKMNPQRSTVWXYZ" for c in code):
        sys.exit("not a link code")
    return code


def secrets(code):
    code = normalize(code)
    ikm = code.encode("ascii")
    return {
        "code": code,
        "id": b64u(hkdf(ikm, L["salt"], L["mailboxInfo"], 16)),
        "auth": b64u(hkdf(ikm, L["salt"], L["authInfo"], 32)),
        "offer_key": hkdf(ikm, L["salt"], L["offerKeyInfo"], 32),
    }


def raw_public(private):
    return private.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def seal_payload(s, receiver_x, payload_text, ephemeral, nonce):
    eph_pub = raw_public(ephemeral)
    shared = ephemeral.exchange(X25519PublicKey.from_public_bytes(receiver_x))
    key = hkdf(shared, eph_pub + receiver_x, L["salt"] + b" payload " + s["code"].encode("ascii"), 32)
    aad = L["salt"] + b" " + s["id"].encode("ascii")
    return b64u(eph_pub + nonce + AESGCM(key).encrypt(nonce, payload_text, aad))


def open_offer(s, sealed):
    data = unb64u(sealed)
    plain = AESGCM(s["offer_key"]).decrypt(data[:12], data[12:], L["offer"])
    return json.loads(plain.decode("utf-8"))


def dumps(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def fixture():
    code = "7K3MQ9TZ4XWB"
    receiver = X25519PrivateKey.from_private_bytes(bytes(range(1, 33)))
    ephemeral = X25519PrivateKey.from_private_bytes(bytes(range(101, 133)))
    nonce = bytes(range(200, 212))
    payload = {"v": 1, "from": "Pixel · Ania", "servers": [
        {"id": "s1", "name": "web", "addresses": ["10.0.0.5"], "port": 22, "user": "ania",
         "fp": "SHA256:" + "A" * 43, "mode": "agent", "tmux": False, "session": "main"}]}
    s = secrets(code)
    text = dumps(payload)
    out = {
        "code": code, "id": s["id"], "auth": s["auth"], "offer_key": b64u(s["offer_key"]),
        "receiver_private": b64u(bytes(range(1, 33))), "receiver_public": b64u(raw_public(receiver)),
        "ephemeral_private": b64u(bytes(range(101, 133))), "nonce": b64u(nonce),
        "payload": text.decode("utf-8"), "sealed": seal_payload(s, raw_public(receiver), text, ephemeral, nonce),
    }
    print(json.dumps(out))


def request(base, ca, method, path, auth=None, body=None):
    data = None if body is None else dumps(body)
    req = urllib.request.Request(base + path, data=data, method=method)
    if auth:
        req.add_header("Authorization", "Box " + auth)
    if data is not None:
        req.add_header("Content-Type", "application/json; charset=utf-8")
    context = ssl.create_default_context(cafile=ca)
    with urllib.request.urlopen(req, context=context, timeout=30) as reply:
        return reply.status, reply.read()


def send(base, ca, code, payload_file):
    s = secrets(code)
    try:
        _, body = request(base, ca, "GET", "/v1/box/" + s["id"] + "/offer", auth=s["auth"])
        fields = open_offer(s, json.loads(body)["offer"])
        with open(payload_file, "rb") as f:
            text = f.read()
        sealed = seal_payload(s, unb64u(fields["x"]), text, X25519PrivateKey.generate(), os.urandom(12))
        request(base, ca, "PUT", "/v1/box/" + s["id"], body={"auth": s["auth"], "e": sealed})
    except urllib.error.HTTPError as e:
        print(json.dumps({"status": e.code}))
        sys.exit(1)
    print(json.dumps(fields))


def main():
    if sys.argv[1] == "fixture":
        fixture()
    elif sys.argv[1] == "send":
        send(*sys.argv[2:6])
    else:
        sys.exit("unknown command")


if __name__ == "__main__":
    main()
