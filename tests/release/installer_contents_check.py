#!/usr/bin/python3
"""Checks KorvantaSetup.contents.txt against the installer itself. Each product program listed
must be found inside the installer's bytes, with the listed size and SHA-256, and the version
resource of those embedded bytes must carry the listed file version; the installer line must
match the unsigned installer. With a setup.log, the sizes of the last payload line (what the
running installer read from its own image) must be the listed ones.

  installer_contents_check.py check <contents.txt> <installer.exe> [--unsigned EXE] [--log LOG]
  installer_contents_check.py locate <contents.txt> <installer.exe>
      prints "<name> <offset> <bytes>" for each embedded program found"""
import argparse
import hashlib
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


def locate(image, size, sha256):
    """Offset of the embedded program with this size and digest: the payload is 16-byte aligned
    and each program starts with "MZ"."""
    for match in re.finditer(rb"MZ", image):
        offset = match.start()
        if offset % 16 == 0 and offset > 0 and offset + size <= len(image):
            if hashlib.sha256(image[offset:offset + size]).hexdigest() == sha256:
                return offset
    return None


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
    for name, fields in listed:
        size = int(fields["bytes"])
        offset = locate(image, size, fields["sha256"])
        if offset is None:
            failures.append(f"{name}: no {size} bytes with SHA-256 {fields['sha256']} in {args.installer}")
            continue
        version = file_version(image[offset:offset + size])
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
    with open(args.installer, "rb") as f:
        image = f.read()
    for name, fields in programs(read_contents(args.contents)):
        size = int(fields["bytes"])
        offset = locate(image, size, fields["sha256"])
        if offset is None:
            print(f"{name}: not found", file=sys.stderr)
            return 1
        print(name, offset, size)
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
