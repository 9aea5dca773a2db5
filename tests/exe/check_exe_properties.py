#!/usr/bin/python3
"""Reads the built KorvantaSetup.exe back with parsers nobody here wrote (pefile, objdump) and
checks what Windows sees of it: a PE32+ GUI program, the manifest asking for administrator
rights and per-monitor DPI awareness, the version resource, icon 1, and imports of Windows
system DLLs only (everything else linked in statically), of which only KnownDLLs are imported
statically: every other system DLL is delay-loaded, so it can only come from the system
directory (cmake/KorvantaDelayLoad.cmake)."""
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import pefile

from pe_imports import KNOWN_DLLS, imports

SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "gdi32.dll",
    "gdiplus.dll", "kernel32.dll", "msimg32.dll", "msvcrt.dll", "ntdll.dll", "ole32.dll",
    "oleaut32.dll", "rstrtmgr.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll",
    "uxtheme.dll", "version.dll", "windowscodecs.dll", "ws2_32.dll", "secur32.dll", "iphlpapi.dll",
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def main(path):
    pe = pefile.PE(path)
    check(pe.FILE_HEADER.Machine == 0x8664, "machine is x64")
    check(pe.OPTIONAL_HEADER.Magic == 0x20B, "PE32+")
    check(pe.OPTIONAL_HEADER.Subsystem == 2, "Windows GUI subsystem")

    resources = {e.id: e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries}

    def resource_data(type_id, name_id):
        for name in resources[type_id].directory.entries:
            if name.id == name_id:
                lang = name.directory.entries[0]
                return pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
        return None

    # Icon 1 is an icon group (RT_GROUP_ICON = 14) naming icons that exist (RT_ICON = 3).
    check(14 in resources and resource_data(14, 1) is not None, "icon group with id 1")
    check(3 in resources and len(resources[3].directory.entries) >= 1, "icon images present")

    # The manifest (RT_MANIFEST = 24, id 1).
    manifest = resource_data(24, 1) if 24 in resources else None
    check(manifest is not None, "manifest with id 1")
    if manifest is not None:
        root = ET.fromstring(manifest)
        level = root.find(".//{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")
        check(level is not None and level.get("level") == "requireAdministrator",
              "requestedExecutionLevel requireAdministrator")
        check(level is not None and level.get("uiAccess") == "false", "uiAccess false")
        aware = root.find(".//{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")
        check(aware is not None and aware.text.strip() == "true", "dpiAware true")
        awareness = root.find(
            ".//{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness")
        check(awareness is not None and awareness.text.strip() == "PerMonitorV2",
              "dpiAwareness PerMonitorV2")

    # The version resource.
    fixed = pe.VS_FIXEDFILEINFO[0]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (31, 55 << 16), "fixed file version 0.31.55.0")
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == (31, 55 << 16),
          "fixed product version 0.31.55.0")
    strings = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    expected = {"ProductName": "Korvanta", "FileDescription": "Korvanta Kurulum",
                "CompanyName": "ZORV", "FileVersion": "0.31.55", "ProductVersion": "0.31.55"}
    for key, value in expected.items():
        check(strings.get(key) == value, f"version string {key}={value!r} (got {strings.get(key)!r})")

    # Imports, as objdump lists them (its static import table), and as pefile reads them (static
    # and delay-load tables).
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], check=True,
                          capture_output=True, text=True).stdout
    dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
    check(bool(dlls), "import table read")
    foreign = sorted(dlls - SYSTEM_DLLS)
    check(not foreign, f"imports only system DLLs (also imports {foreign})")
    static, delayed = imports(path)
    check(static == dlls, f"pefile and objdump agree on the static imports ({sorted(static)})")
    foreign = sorted(delayed - SYSTEM_DLLS)
    check(not foreign, f"delay-loads only system DLLs (also {foreign})")
    searched = sorted(static - KNOWN_DLLS)
    check(not searched, f"only KnownDLLs imported statically; delay-load {searched} "
                        "(korvanta_delay_load in setup/src/main/CMakeLists.txt)")

    for what in failures:
        print(f"FAIL: {what}")
    print(f"static imports: {', '.join(sorted(static))}")
    print(f"delay-loaded: {', '.join(sorted(delayed))}")
    print("executable properties: " + ("FAILED" if failures else "all checks passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
