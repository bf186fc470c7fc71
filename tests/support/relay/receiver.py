#!/usr/bin/env python3
"""Stand-in for a new device that wants servers: opens a mailbox on the relay with its sealed offer (an
Ed25519 SSH key and an X25519 key of its own), then polls it and opens the payload that arrives.

Usage:
  receiver.py open BASE CA STATE NAME PLATFORM SECONDS   makes the offer (valid SECONDS), keeps what it needs
                                                         in the STATE file, prints {"code", "url",
                                                         "ssh_key", "ssh_seed"}
  receiver.py receive BASE CA STATE                      prints {"status": 204} while the mailbox is empty,
                                                         else {"payload": ...}
Written from the protocol alone; it shares nothing with the client but the label constants.
"""
import base64
import hashlib
import json
import os
import secrets as random
import sys
import time
import urllib.parse

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

import labels
from sender import b64u, dumps, hkdf, raw_public, request, secrets, unb64u

L = labels.load()
ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"


def ssh_string(data):
    return len(data).to_bytes(4, "big") + data


def open_box(base, ca, state, name, platform, seconds):
    code = "".join(random.choice(ALPHABET) for _ in range(12))
    s = secrets(code)
    x_private = X25519PrivateKey.generate()
    ssh_private = Ed25519PrivateKey.generate()
    ssh_public = ssh_private.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    blob = ssh_string(b"ssh-ed25519") + ssh_string(ssh_public)
    read_token = b64u(os.urandom(32))
    fields = {"k": b64u(blob), "x": b64u(raw_public(x_private)), "n": name, "p": platform,
              "e": str(int(time.time()) + int(seconds))}
    nonce = os.urandom(12)
    sealed = b64u(nonce + AESGCM(s["offer_key"]).encrypt(nonce, dumps(fields), L["offer"]))
    request(base, ca, "POST", "/v1/box", body={
        "id": s["id"], "auth_hash": b64u(hashlib.sha256(s["auth"].encode()).digest()),
        "read_hash": b64u(hashlib.sha256(read_token.encode()).digest()), "offer": sealed})
    x_raw = x_private.private_bytes(serialization.Encoding.Raw, serialization.PrivateFormat.Raw,
                                    serialization.NoEncryption())
    with open(state, "w", encoding="utf-8") as f:
        json.dump({"code": code, "x_private": b64u(x_raw), "read_token": read_token}, f)
    seed = ssh_private.private_bytes(serialization.Encoding.Raw, serialization.PrivateFormat.Raw,
                                     serialization.NoEncryption())
    url = "nuvrel://device?" + urllib.parse.urlencode([("v", "1"), ("c", code)] + list(fields.items()))
    print(json.dumps({"code": code, "url": url, "ssh_seed": b64u(seed),
                      "ssh_key": "ssh-ed25519 " + base64.b64encode(blob).decode("ascii")}))


def receive(base, ca, state):
    with open(state, encoding="utf-8") as f:
        st = json.load(f)
    s = secrets(st["code"])
    status, body = request(base, ca, "GET", "/v1/box/" + s["id"], auth=st["read_token"])
    if status == 204:
        print(json.dumps({"status": 204}))
        return
    data = unb64u(json.loads(body)["e"])
    x_private = X25519PrivateKey.from_private_bytes(unb64u(st["x_private"]))
    eph = data[:32]
    shared = x_private.exchange(X25519PublicKey.from_public_bytes(eph))
    key = hkdf(shared, eph + raw_public(x_private), L["salt"] + b" payload " + st["code"].encode("ascii"), 32)
    plain = AESGCM(key).decrypt(data[32:44], data[44:], L["salt"] + b" " + s["id"].encode("ascii"))
    print(json.dumps({"payload": json.loads(plain.decode("utf-8"))}))


def main():
    if sys.argv[1] == "open":
        open_box(*sys.argv[2:8])
    elif sys.argv[1] == "receive":
        receive(*sys.argv[2:5])
    else:
        sys.exit("unknown command")


if __name__ == "__main__":
    main()
