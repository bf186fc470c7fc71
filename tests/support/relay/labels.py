"""The device-link labels, read from the one header that holds them (the only thing shared with the client)."""
import os
import re

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "core", "link",
                      "link_labels.h")


def load():
    with open(HEADER, encoding="utf-8") as f:
        text = f.read()
    found = dict(re.findall(r'inline constexpr char (\w+)\[\] = "([^"]*)";', text))
    return {k: v.encode("ascii") for k, v in found.items()}
