#!/usr/bin/python3
"""Points a linked PE's delay-load import directory at its delay-load descriptors.

GNU ld 2.40 links dlltool's delay-import libraries correctly but leaves the PE header's
delay-import directory empty. The loader does not need it (each thunk knows its descriptor),
but every tool that lists a program's DLLs reads it: without it the delay-loaded DLLs would be
invisible to the people who check what they deploy, and to our own import checks.

dlltool puts one 32-byte descriptor per DLL in .text$2 (ImgDelayDescr: attributes 1 = RVAs,
DLL name, module handle, IAT, name table, bound IAT, unload IAT, time stamp); the linker sorts
those sections together, and cmake/KorvantaDelayLoad.cmake adds an all-zero descriptor right
after them (.text$3). This finds that run of descriptors, checks each (name is "<x>.dll", the
other RVAs inside the image), and writes its RVA and size into the directory and the checksum.
Usage: pe_delay_directory.py <program.exe>"""
import re
import struct
import sys

import pefile

DESCRIPTOR = struct.Struct("<8I")


def valid(pe, fields):
    attributes, name, handle, iat, int_, bound, unload, stamp = fields
    if attributes != 1 or not (name and handle and iat and int_):
        return False
    if stamp != 0 or any(r >= pe.OPTIONAL_HEADER.SizeOfImage for r in (name, handle, iat, int_)):
        return False
    try:
        text = pe.get_string_at_rva(name, max_length=64)
    except pefile.PEFormatError:
        return False
    return re.fullmatch(rb"[A-Za-z0-9_.\-]+\.dll", text, re.IGNORECASE) is not None


def descriptors(pe):
    """(rva, count) of the run of valid descriptors closed by an all-zero one, or None."""
    for section in pe.sections:
        if not section.Characteristics & pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_CNT_CODE"]:
            continue
        data = section.get_data()
        for offset in range(0, len(data) - DESCRIPTOR.size, 16):
            count = 0
            at = offset
            while at + DESCRIPTOR.size <= len(data) and valid(pe, DESCRIPTOR.unpack_from(data, at)):
                count += 1
                at += DESCRIPTOR.size
            if count and data[at:at + DESCRIPTOR.size] == bytes(DESCRIPTOR.size):
                return section.VirtualAddress + offset, count
    return None


def main(path):
    pe = pefile.PE(path)
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]]
    found = descriptors(pe)
    if found is None:
        print(f"{path}: no delay-load descriptors")
        return 0
    rva, count = found
    entry.VirtualAddress = rva
    entry.Size = (count + 1) * DESCRIPTOR.size
    pe.OPTIONAL_HEADER.CheckSum = 0
    data = bytearray(pe.write())
    pe.close()
    checked = pefile.PE(data=bytes(data))
    checked.OPTIONAL_HEADER.CheckSum = checked.generate_checksum()
    data = checked.write()
    with open(path, "wb") as f:
        f.write(data)
    names = [e.dll.decode() for e in pefile.PE(path).DIRECTORY_ENTRY_DELAY_IMPORT]
    print(f"{path}: delay-load directory of {count} DLLs ({', '.join(names)})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
