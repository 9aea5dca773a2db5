#!/usr/bin/env python3
"""Prints what a Windows shell link (.lnk) points at: target path, working folder, icon and
arguments, one "key=value" a line. A small reader of the documented binary layout (header,
ID list, link info, string data), so the check does not trust the code that wrote the link."""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80


def main(path):
    data = open(path, "rb").read()
    header_size, = struct.unpack_from("<I", data, 0)
    if header_size != 0x4C:
        sys.exit("not a shell link: header size %d" % header_size)
    flags, = struct.unpack_from("<I", data, 20)
    icon_index, = struct.unpack_from("<i", data, 56)
    pos = header_size
    if flags & HAS_ID_LIST:
        size, = struct.unpack_from("<H", data, pos)
        pos += 2 + size
    target = ""
    if flags & HAS_LINK_INFO:
        info_size, info_header, info_flags, _, local_base = struct.unpack_from("<IIIII", data, pos)
        if info_flags & 1:
            if info_header >= 0x24:  # a Unicode base path follows the ANSI one
                unicode_base, = struct.unpack_from("<I", data, pos + 28)
                end = data.index(b"\0\0", pos + unicode_base)
                end += (end - (pos + unicode_base)) % 2
                target = data[pos + unicode_base:end].decode("utf-16-le")
            else:
                end = data.index(b"\0", pos + local_base)
                target = data[pos + local_base:end].decode("mbcs" if sys.platform == "win32" else "latin-1")
        pos += info_size
    strings = {}
    for flag, name in ((HAS_NAME, "name"), (HAS_RELATIVE_PATH, "relative_path"),
                       (HAS_WORKING_DIR, "working_dir"), (HAS_ARGUMENTS, "arguments"),
                       (HAS_ICON_LOCATION, "icon")):
        if flags & flag:
            count, = struct.unpack_from("<H", data, pos)
            pos += 2
            width = 2 if flags & IS_UNICODE else 1
            raw = data[pos:pos + count * width]
            # Some writers count the terminating zero too.
            strings[name] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            pos += count * width
    print("target=" + target)
    print("working_dir=" + strings.get("working_dir", ""))
    print("icon=%s,%d" % (strings.get("icon", ""), icon_index))
    print("arguments=" + strings.get("arguments", ""))


if __name__ == "__main__":
    main(sys.argv[1])
