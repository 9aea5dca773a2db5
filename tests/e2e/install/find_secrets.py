#!/usr/bin/env python3
"""Searches every file of a Wine machine for the device's secrets, in the encodings a program
could have written them in. The connection password must appear nowhere; the signing seed and
the TLS private key only in config.json.

Usage: find_secrets.py <machine folder> <config.json> <password> <since file>
Prints the files written or changed since <since file>'s time, each hit, and one closing line;
exit code 0 when nothing was found where it must not be, 1 otherwise.
"""
import base64
import json
import os
import re
import sys


def encodings(text):
    """The ways a program could have stored a text: UTF-8 and UTF-16 of either byte order."""
    return {"utf-8": text.encode("utf-8"), "utf-16le": text.encode("utf-16-le"),
            "utf-16be": text.encode("utf-16-be")}


def key_scalar(pem):
    """The private scalar of a PKCS#8 P-256 key: the 32 bytes after ECPrivateKey's version."""
    der = base64.b64decode("".join(l for l in pem.splitlines() if not l.startswith("-----")))
    at = der.find(bytes([0x02, 0x01, 0x01, 0x04, 0x20]))
    if at < 0:
        sys.exit("no EC private key in the PEM text")
    return der, der[at + 5:at + 37]


def main():
    root, config_path, password, since = sys.argv[1:5]
    with open(config_path, encoding="utf-8") as f:
        config = json.load(f)
    seed_hex = config["ed25519_seed_hex"]
    der, scalar = key_scalar(config["tls_key_pem"])
    body = [l for l in config["tls_key_pem"].splitlines() if l and not l.startswith("-----")]

    needles = []  # (what, bytes, allowed in config.json)
    for name, data in encodings(password).items():
        needles.append(("password " + name, data, False))
    for case, text in (("hex", seed_hex.lower()), ("HEX", seed_hex.upper())):
        for name, data in encodings(text).items():
            needles.append((f"seed {case} {name}", data, True))
    needles.append(("seed bytes", bytes.fromhex(seed_hex), True))
    needles.append(("seed base64", base64.b64encode(bytes.fromhex(seed_hex)), True))
    for name, data in encodings(body[0]).items():
        needles.append(("TLS key PEM line " + name, data, True))
    needles.append(("TLS key DER", der, True))
    needles.append(("TLS key scalar", scalar, True))

    since_time = os.stat(since).st_mtime
    config_real = os.path.realpath(config_path)
    searched, changed, bad = 0, [], 0
    for folder, dirs, files in os.walk(root):
        for file in files:
            path = os.path.join(folder, file)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            searched += 1
            if os.stat(path).st_mtime >= since_time:
                changed.append(os.path.relpath(path, root))
            for what, needle, allowed_in_config in needles:
                if needle in data:
                    ok = allowed_in_config and os.path.realpath(path) == config_real
                    print(("allowed " if ok else "FOUND   ") + what + " in " + os.path.relpath(path, root))
                    bad += not ok
    print("written or changed since the install began:")
    for path in sorted(changed):
        print("  " + path)
    print(f"searched {searched} files ({len(changed)} written or changed) for "
          f"{len(needles)} needles: {bad} found where they must not be")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
