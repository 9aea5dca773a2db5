#!/usr/bin/python3
"""Checks KorvantaSetup.contents.txt against the installer itself. The packed payload stream is
taken from the installer where the list says its stretches lie (packed_at, packed_bytes) and
decoded; each program listed must come out of it in the listed order with the listed size and
SHA-256, and the version resource of those bytes must carry the listed file version; the
installer line must match the unsigned installer. With a setup.log, the sizes of the last payload line (what the
running installer read from its own image) must be the listed ones.

  installer_contents_check.py check <contents.txt> <installer.exe> [--unsigned EXE] [--log LOG]
  installer_contents_check.py locate <contents.txt> <installer.exe>
      prints "<name> <offset> <bytes>" for each program's stretch of the packed payload in the
      installer (a byte changed there damages that program)"""
import argparse
import hashlib
import lzma
import re
import sys

import pefile

# Installed name -> the key of its size in the payload log line.
LOG_KEYS = {"Korvanta.exe": "app_bytes", "KorvantaService.exe": "service_bytes",
            "KorvantaAgent.exe": "agent_bytes"}


def read_contents(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, *fields = line.split()
            entries.append((name, dict(field.split("=", 1) for field in fields)))
    return entries


def file_version(data):
    pe = pefile.PE(data=data, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    fixed = pe.VS_FIXEDFILEINFO[0]
    ms, ls = fixed.FileVersionMS, fixed.FileVersionLS
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def unpack(image, listed):
    """The listed programs' bytes decoded from the packed stream their stretches cover, or a
    text saying why they cannot be."""
    try:
        first = int(listed[0][1]["packed_at"])
        last = int(listed[-1][1]["packed_at"]) + int(listed[-1][1]["packed_bytes"])
    except (KeyError, IndexError, ValueError):
        return None, "no packed_at/packed_bytes for the programs"
    try:
        data = lzma.decompress(image[first:last], format=lzma.FORMAT_XZ)
    except lzma.LZMAError as e:
        return None, f"the packed payload at {first}..{last} does not decode: {e}"
    programs, offset = {}, 0
    for name, fields in listed:
        size = int(fields["bytes"])
        programs[name] = data[offset:offset + size]
        offset += size
    if offset != len(data):
        return None, f"the packed payload decodes to {len(data)} bytes, the list adds up to {offset}"
    return programs, None


def programs(entries):
    return [(name, fields) for name, fields in entries if "version" in fields]


def check(args):
    failures = []
    entries = read_contents(args.contents)
    with open(args.installer, "rb") as f:
        image = f.read()
    listed = programs(entries)
    if [name for name, _ in listed] != list(LOG_KEYS):
        failures.append(f"programs listed: {[name for name, _ in listed]}, expected {list(LOG_KEYS)}")
    unpacked, why = unpack(image, listed)
    if unpacked is None:
        failures.append(why)
    for name, fields in listed if unpacked is not None else []:
        data = unpacked[name]
        if hashlib.sha256(data).hexdigest() != fields["sha256"]:
            failures.append(f"{name}: no {fields['bytes']} bytes with SHA-256 {fields['sha256']} "
                            f"in the payload of {args.installer}")
            continue
        version = file_version(data)
        if version != fields["version"]:
            failures.append(f"{name}: embedded file version {version}, listed {fields['version']}")
    installer_lines = [(n, f) for n, f in entries if "version" not in f]
    unsigned = args.unsigned or args.installer
    with open(unsigned, "rb") as f:
        unsigned_bytes = f.read()
    if len(installer_lines) != 1:
        failures.append(f"one installer line expected, found {len(installer_lines)}")
    else:
        fields = installer_lines[0][1]
        if fields["sha256"] != hashlib.sha256(unsigned_bytes).hexdigest():
            failures.append(f"installer SHA-256 listed {fields['sha256']} is not that of {unsigned}")
        if int(fields["bytes"]) != len(unsigned_bytes):
            failures.append(f"installer size listed {fields['bytes']}, {unsigned} has {len(unsigned_bytes)}")
    if args.log:
        with open(args.log, encoding="utf-8", errors="replace") as f:
            payload_lines = [line for line in f if "_payload_version=" in line]
        if not payload_lines:
            failures.append(f"no payload line in {args.log}")
        else:
            logged = dict(re.findall(r"(\w+)=(\S+)", payload_lines[-1]))
            for name, fields in listed:
                if logged.get(LOG_KEYS.get(name)) != fields["bytes"]:
                    failures.append(f"{name}: log {LOG_KEYS.get(name)}={logged.get(LOG_KEYS.get(name))}, "
                                    f"listed bytes={fields['bytes']}")
    for failure in failures:
        print(f"FAIL: {failure}")
    print("contents list: " + ("FAILED" if failures else f"{len(listed)} programs and the installer match"))
    return 1 if failures else 0


def print_offsets(args):
    for name, fields in programs(read_contents(args.contents)):
        if "packed_at" not in fields:
            print(f"{name}: no packed_at in the list", file=sys.stderr)
            return 1
        print(name, fields["packed_at"], fields["packed_bytes"])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    c = commands.add_parser("check")
    c.add_argument("contents")
    c.add_argument("installer")
    c.add_argument("--unsigned")
    c.add_argument("--log")
    c.set_defaults(run=check)
    l = commands.add_parser("locate")
    l.add_argument("contents")
    l.add_argument("installer")
    l.set_defaults(run=print_offsets)
    args = parser.parse_args()
    return args.run(args)


if __name__ == "__main__":
    sys.exit(main())
