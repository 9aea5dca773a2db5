#!/usr/bin/python3
"""Writes the contents list of a built installer: for each product program it embeds, the name
it is installed under, its size in bytes, its file version (from its version resource) and its
SHA-256, where its stretch of the packed payload stream lies in the installer (packed_at, the
offset in the installer file, and packed_bytes), then the size and SHA-256 of the unsigned
installer itself. Those who deploy the installer compare it with what they received; signing
leaves the embedded programs and their offsets as they are.
Usage: installer_contents.py <out.txt> <installer.exe> <product version> <payload.index>
                             (<installed name> <file>)..."""
import hashlib
import os
import sys

import pefile


def file_version(data):
    """a.b.c.d from the fixed part of the version resource, or "-" when there is none."""
    try:
        pe = pefile.PE(data=data, fast_load=True)
        pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        fixed = pe.VS_FIXEDFILEINFO[0]
    except (pefile.PEFormatError, AttributeError, IndexError):
        return "-"
    ms, ls = fixed.FileVersionMS, fixed.FileVersionLS
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def line(name, data, version=None):
    fields = [name, f"bytes={len(data)}"]
    if version is not None:
        fields.append(f"version={version}")
    fields.append(f"sha256={hashlib.sha256(data).hexdigest()}")
    return " ".join(fields)


def packed_stretches(index_path, image):
    """Installed name -> (offset in the installer, length) of its stretch of the packed stream
    (cmake/payload_pack.py writes the index beside the stream)."""
    with open(os.path.join(os.path.dirname(index_path), "payload.xz"), "rb") as f:
        stream = f.read()
    start = image.find(stream)
    if start < 0:
        raise SystemExit(f"the packed payload of {index_path} is not inside the installer")
    stretches = {}
    with open(index_path, encoding="utf-8") as f:
        for entry in f:
            name, *fields = entry.split()
            fields = dict(field.split("=", 1) for field in fields)
            begin, end = int(fields["packed_begin"]), int(fields["packed_end"])
            stretches[name] = (start + begin, end - begin)
    return stretches


def main(out, installer, product_version, index_path, programs):
    lines = [f"# KorvantaSetup.exe {product_version}: embedded product programs, then the "
             "unsigned installer"]
    with open(installer, "rb") as f:
        image = f.read()
    stretches = packed_stretches(index_path, image)
    for name, path in zip(programs[::2], programs[1::2]):
        with open(path, "rb") as f:
            data = f.read()
        at, size = stretches[name]
        lines.append(line(name, data, file_version(data)) + f" packed_at={at} packed_bytes={size}")
    lines.append(line(os.path.basename(installer), image))
    text = "\n".join(lines) + "\n"
    with open(out, "w", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 7 or len(sys.argv) % 2 == 0:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]))
