#!/usr/bin/python3
"""What KorvantaSetup.exe is made of, from the linker's map of a relink of it: the file's size,
the bytes of the embedded payload (the .incbin object), the installer's own weight beyond them,
its sections, and the largest contributors by library and by object file.
Usage: size_report.py <installer.exe> <linker map> [top N]"""
import collections
import os
import re
import sys

import pefile

GOAL = 2_000_000  # bytes of the installer beyond its payload

LINE = re.compile(r"^ (\.\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")


def contributions(map_path):
    """(input file, section, bytes) of every input section the linker placed."""
    placed = []
    in_map = False
    pending = None
    with open(map_path, errors="replace") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line.startswith("Linker script and memory map"):
                in_map = True
                continue
            if not in_map:
                continue
            # A long section name stands alone; its address, size and file follow on the next line.
            alone = re.match(r"^ (\.\S+)$", line)
            if alone:
                pending = alone.group(1)
                continue
            m = LINE.match(line)
            if m and (m.group(1) or pending):
                section = m.group(1) or pending
                size = int(m.group(3), 16)
                if size and not section.startswith((".debug", ".zdebug")):
                    placed.append((m.group(4).strip(), section, size))
            pending = None
    return placed


def owner(path):
    """Library and object of an input file: 'libfoo.a(bar.o)' or a plain object."""
    m = re.match(r"^(.*?)\((.*)\)$", path)
    if m:
        return os.path.basename(m.group(1)), m.group(2)
    return "(objects)", os.path.basename(path)


def main(exe, map_path, top):
    pe = pefile.PE(exe, fast_load=True)
    file_size = os.path.getsize(exe)
    placed = contributions(map_path)
    payload = sum(size for path, _, size in placed if "payload_blobs" in path)
    print(f"{'KorvantaSetup.exe':<40} {file_size:>12,} bytes")
    print(f"{'embedded payload (programs + logo)':<40} {payload:>12,} bytes")
    overhead = file_size - payload
    print(f"{'installer overhead':<40} {overhead:>12,} bytes"
          f"  (goal <= {GOAL:,}: {'MET' if overhead <= GOAL else 'NOT MET'})")
    print("\nsections (raw bytes in the file):")
    for s in pe.sections:
        name = s.Name.rstrip(b"\0").decode()
        print(f"  {name:<10} {s.SizeOfRawData:>12,}")
    own = [(p, s, n) for p, s, n in placed if "payload_blobs" not in p]
    by_lib = collections.Counter()
    by_obj = collections.Counter()
    by_section = collections.Counter()
    for path, section, size in own:
        lib, obj = owner(path)
        by_lib[lib] += size
        by_obj[f"{lib}({obj})" if lib != "(objects)" else obj] += size
        by_section[section.split("$")[0]] += size
    print(f"\nlargest contributors by library (input sections, payload excluded; top {top}):")
    for lib, size in by_lib.most_common(top):
        print(f"  {size:>10,}  {lib}")
    print(f"\nlargest contributors by object file (top {top}):")
    for obj, size in by_obj.most_common(top):
        print(f"  {size:>10,}  {obj}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 15))
