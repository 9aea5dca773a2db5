#!/usr/bin/python3
"""The DLLs a PE program imports, read with pefile: its static import table and its delay-load
import table. Windows takes a KnownDLL from the system directory whatever the search order; any
other DLL is searched for in the program's own folder first unless the program prevents it.

Run as a program: prints the DLLs the program may load that are not KnownDLLs, one lower-case
name a line (the DLLs a planting test must plant): its imports, and the DLL names written in its
bytes (ASCII or UTF-16), which is how code names a DLL it loads at run time (libgcrypt's random
gatherer loads NETAPI32.DLL that way)."""
import re
import sys

import pefile

# HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs of 64-bit Windows 10 and 11,
# plus ntdll, which every process has loaded before its first import is resolved.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll",
    "gdi32.dll", "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll",
    "msvcrt.dll", "normaliz.dll", "nsi.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll",
    "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shcore.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
}


def imports(path):
    """(static, delay_loaded): the lower-case DLL names of each import table."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]])
    static = {e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    delayed = {e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])}
    return static, delayed


def named_dlls(path):
    """The lower-case DLL names written in the program's bytes."""
    with open(path, "rb") as f:
        data = f.read()
    ascii_names = re.findall(rb"(?<![A-Za-z0-9_])([A-Za-z][A-Za-z0-9_]{1,31}\.dll)(?![A-Za-z0-9_])", data,
                             re.IGNORECASE)
    wide_names = re.findall(rb"((?:[A-Za-z0-9_]\x00){2,32}\.\x00[dD]\x00[lL]\x00[lL]\x00)", data)
    names = {n.decode().lower() for n in ascii_names}
    names |= {n.decode("utf-16-le").lower() for n in wide_names}
    return names


def searched_dlls(path):
    """The DLLs that Windows would search for in the program's folder when it loads them."""
    static, delayed = imports(path)
    return sorted((static | delayed | named_dlls(path)) - KNOWN_DLLS)


if __name__ == "__main__":
    for name in searched_dlls(sys.argv[1]):
        print(name)
