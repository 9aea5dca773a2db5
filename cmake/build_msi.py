#!/usr/bin/python3
"""Builds KorvantaSetup.msi around a built KorvantaSetup.exe with wixl, reproducibly: the same
installer, custom-action DLL, source and version give the same bytes in any folder at any time.
  - ProductCode follows from the version (a new version is a new product, which the
    MajorUpgrade rule of the fixed UpgradeCode replaces); the component's code is fixed;
  - the package code (summary information "revision number") follows from everything that goes
    into the package, so two different packages never share one;
  - the summary information's dates and the cabinet's file dates are the build's time stamp
    (SOURCE_DATE_EPOCH, else 1980-01-01, the earliest date a cabinet can hold): wixl takes the
    clock and the files' modification times, so it runs under faketime on copies with pinned
    times.
Usage: build_msi.py <out.msi> <KorvantaSetup.exe> <KorvantaMsiAction.dll> <KorvantaSetup.wxs>
                    <version> [<epoch seconds>]"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

UPGRADE_CODE = uuid.UUID("8AC77F11-760C-4702-AC39-10C84A91704C")
EARLIEST_CABINET_DATE = 315532800  # 1980-01-01T00:00:00Z


def code(name):
    return str(uuid.uuid5(UPGRADE_CODE, name)).upper()


def main(out, exe, dll, wxs, version, epoch=None):
    epoch = int(epoch) if epoch else EARLIEST_CABINET_DATE
    digest = hashlib.sha256(version.encode())
    for path in (exe, dll, wxs):
        with open(path, "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    package_code = "{" + code("package " + digest.hexdigest()) + "}"
    with tempfile.TemporaryDirectory(prefix="korvanta-msi-") as work:
        for source, name in ((exe, "KorvantaSetup.exe"), (dll, "KorvantaMsiAction.dll"),
                             (wxs, "KorvantaSetup.wxs")):
            shutil.copyfile(source, os.path.join(work, name))
            os.utime(os.path.join(work, name), (epoch, epoch))
        built = os.path.join(work, "KorvantaSetup.msi")
        stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(epoch))
        env = dict(os.environ, TZ="UTC")
        env.pop("SOURCE_DATE_EPOCH", None)
        subprocess.run(
            ["faketime", "-f", stamp, "wixl", "--arch", "x64",
             "-D", f"Version={version}",
             "-D", f"UpgradeCode={str(UPGRADE_CODE).upper()}",
             "-D", f"ProductCode={code('product ' + version)}",
             "-D", f"PackageCode={package_code}",
             "-D", f"ComponentCode={code('component CarriedInstaller')}",
             "-o", built, "KorvantaSetup.wxs"],
            cwd=work, env=env, check=True)
        # wixl draws the package code at random: set the one derived above.
        subprocess.run(["faketime", "-f", stamp, "msibuild", built, "-s", "Korvanta Kurulum",
                        "ZORV", "x64;1033", package_code], cwd=work, env=env, check=True)
        shutil.copyfile(built, out + ".tmp")
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    if len(sys.argv) not in (6, 7):
        sys.exit(__doc__)
    main(*sys.argv[1:])
