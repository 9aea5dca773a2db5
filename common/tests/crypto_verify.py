#!/usr/bin/python3
"""Independent check of the identity material made by our code, with code nobody here wrote:
OpenSSL (x509, pkey, verify), python3-cryptography (signature, key match, Ed25519 from the seed)
and libargon2 (PHC verification). Run with Debian's /usr/bin/python3, which has the Debian
python3-cryptography package.

Usage: crypto_verify.py <wine launcher> <crypto_identity_dump.exe>
"""
import base64
import ctypes
import os
import re
import subprocess
import sys
import tempfile

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.x509.oid import NameOID

PASSWORD = "  Şifre ğüı 1234 ".encode("utf-8")  # blanks and Turkish letters kept as they are
failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def openssl(*args, stdin=None):
    return subprocess.run(["openssl", *args], input=stdin, capture_output=True)


def main():
    launcher, dump_exe = sys.argv[1], sys.argv[2]
    run = subprocess.run([launcher, dump_exe, PASSWORD.hex()], capture_output=True, timeout=300)
    if run.returncode != 0:
        sys.exit("identity dump failed: %r" % run.stderr[-2000:])
    out = run.stdout
    seed_line, phc_line, pems = out.split(b"\n", 2)
    seed = bytes.fromhex(seed_line.decode().removeprefix("seed="))
    phc = phc_line.decode().removeprefix("phc=")
    cert_end = pems.index(b"-----END CERTIFICATE-----\r\n") + len(b"-----END CERTIFICATE-----\r\n")
    cert_pem, key_pem = pems[:cert_end], pems[cert_end:]

    # PEM layout: every line ends in CR LF, Base64 lines of 64 characters (last one shorter).
    for name, pem in (("certificate", cert_pem), ("key", key_pem)):
        lines = pem.split(b"\r\n")
        check(lines[-1] == b"" and b"\n" not in pem.replace(b"\r\n", b""), name + " PEM: CR LF after every line")
        body = lines[1:-2]
        check(all(len(l) == 64 for l in body[:-1]) and 0 < len(body[-1]) <= 64, name + " PEM: 64-character lines")
    check(key_pem.startswith(b"-----BEGIN PRIVATE KEY-----\r\n"), "key PEM label PRIVATE KEY")

    with tempfile.TemporaryDirectory() as tmp:
        cert_path, key_path = os.path.join(tmp, "c.pem"), os.path.join(tmp, "k.pem")
        open(cert_path, "wb").write(cert_pem)
        open(key_path, "wb").write(key_pem)

        text = openssl("x509", "-noout", "-text", "-in", cert_path)
        check(text.returncode == 0, "openssl x509 -text parses the certificate")
        t = text.stdout.decode()
        check("Version: 3 (0x2)" in t, "X.509 v3")
        check(t.count("Signature Algorithm: ecdsa-with-SHA256") == 2, "ecdsa-with-SHA256")
        check("ASN1 OID: prime256v1" in t and "id-ecPublicKey" in t, "P-256 public key")
        check("Not Before: Jan  1 00:00:00 1975 GMT" in t, "not before 1975-01-01")
        check("Not After : Jan  1 00:00:00 4096 GMT" in t, "not after 4096-01-01")
        check("DNS:zorv-remote" in t and t.count("X509v3") == 2, "one extension: SAN DNS zorv-remote")
        check("Basic Constraints" not in t, "no basic constraints")
        print(re.search(r"Subject: .*", t).group(0))

        verify = openssl("verify", "-CAfile", cert_path, cert_path)
        check(verify.returncode == 0 and b": OK" in verify.stdout,
              "openssl verify -CAfile c.pem c.pem: " + (verify.stdout + verify.stderr).decode().strip())

        # openssl pkey writes PEM output as PKCS#8 (its DER output would be SEC1).
        pkey = openssl("pkey", "-in", key_path)
        check(pkey.returncode == 0, "openssl pkey parses the key")
        our_der = base64.b64decode(b"".join(key_pem.split(b"\r\n")[1:-2]))
        openssl_der = base64.b64decode(b"".join(pkey.stdout.split(b"\n")[1:-2]))
        check(openssl_der == our_der, "key DER byte-identical to openssl's PKCS#8 of the same key")
        pub_from_key = openssl("pkey", "-in", key_path, "-pubout").stdout
        pub_from_cert = openssl("x509", "-in", cert_path, "-noout", "-pubkey").stdout
        check(pub_from_key != b"" and pub_from_key == pub_from_cert, "openssl: certificate key = private key")

    cert = x509.load_pem_x509_certificate(cert_pem)
    key = serialization.load_pem_private_key(key_pem, password=None)
    check(isinstance(key, ec.EllipticCurvePrivateKey) and key.curve.name == "secp256r1", "cryptography: P-256 key")
    check(key.public_key().public_numbers() == cert.public_key().public_numbers(), "cryptography: key matches certificate")
    try:
        cert.public_key().verify(cert.signature, cert.tbs_certificate_bytes, ec.ECDSA(hashes.SHA256()))
        check(True, "cryptography: self-signature verifies")
    except Exception as error:  # noqa: BLE001
        check(False, "cryptography: self-signature verifies (%s)" % error)
    check(cert.serial_number > 0, "positive serial %x" % cert.serial_number)
    attributes = [(a.oid, a.value) for a in cert.subject]
    check([oid for oid, _ in attributes] == [NameOID.COMMON_NAME, NameOID.ORGANIZATION_NAME], "subject CN then O")
    check(cert.issuer == cert.subject, "issuer = subject")
    check(attributes[1][1] == "ZORV-REMOTE", "O = ZORV-REMOTE")
    expected_public = Ed25519PrivateKey.from_private_bytes(seed).public_key().public_bytes(
        serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    check(attributes[0][1] == base64.b64encode(expected_public).decode() and len(attributes[0][1]) == 44,
          "CN = padded Base64 of the Ed25519 public key of the stored seed")

    check(len(phc) == 97 and phc.startswith("$argon2id$v=19$m=19456,t=2,p=1$"), "PHC string shape")
    argon2 = ctypes.CDLL("libargon2.so.1")
    argon2.argon2id_verify.argtypes = [ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t]
    right = argon2.argon2id_verify(phc.encode(), PASSWORD, len(PASSWORD))
    wrong = argon2.argon2id_verify(phc.encode(), PASSWORD.strip(), len(PASSWORD.strip()))
    check(right == 0, "libargon2 argon2id_verify accepts the password (%d)" % right)
    check(wrong == -35, "libargon2 refuses the trimmed password (%d, -35 = mismatch)" % wrong)

    if failures:
        sys.exit("%d check(s) failed" % len(failures))
    print("all checks passed")


if __name__ == "__main__":
    main()
