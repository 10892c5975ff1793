#!/usr/bin/env python3
"""Checks the tree `cmake --install` writes for the application.

    check_installed_tree.py --prefix DIR --app-id ID --qrc assets/assets.qrc --sources src
                            --qt-plugins DIR --qt-translations DIR

What a user's desktop needs of it: exactly the executable, its desktop entry (the tessaro:
link handler), its AppStream metadata and its icon at the usual sizes, nothing of the tests,
benchmarks or tools; the entry and the metadata pass the freedesktop validators and point at
files that are there. What the application opens at run time is there too: the libraries
it links, its own assets compiled into the installed executable, and Qt's platform plugin and
translations where Qt keeps them. Prints every fault and exits 1 when there is one.
"""

import argparse
import configparser
import mmap
import os
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
SCHEME_HANDLER = "x-scheme-handler/tessaro"

faults = []


def fault(text):
    faults.append(text)


def expected_files(app_id):
    files = {
        "bin/tessaro",
        f"share/applications/{app_id}.desktop",
        f"share/metainfo/{app_id}.metainfo.xml",
        f"share/icons/hicolor/scalable/apps/{app_id}.svg",
    }
    files.update(f"share/icons/hicolor/{n}x{n}/apps/{app_id}.png" for n in ICON_SIZES)
    return files


def installed_files(prefix):
    found = set()
    for root, _dirs, names in os.walk(prefix):
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), prefix))
    return found


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    return result.returncode, (result.stdout + result.stderr).strip()


def check_executable(prefix):
    path = os.path.join(prefix, "bin/tessaro")
    if not os.access(path, os.X_OK):
        fault("bin/tessaro is not executable")
        return
    with open(path, "rb") as f:
        if f.read(4) != b"\x7fELF":
            fault("bin/tessaro is not an ELF executable")
            return
    code, out = run(["ldd", path])
    missing = [line.strip() for line in out.splitlines() if "not found" in line]
    if code != 0 or missing:
        fault("bin/tessaro: libraries that do not resolve: " + ("; ".join(missing) or out))


def desktop_entry(path):
    parser = configparser.RawConfigParser(delimiters=("=",), interpolation=None)
    parser.optionxform = str  # keys are case-sensitive ("Name[fa]")
    parser.read(path, encoding="utf-8")
    return dict(parser["Desktop Entry"]) if parser.has_section("Desktop Entry") else {}


def check_desktop_entry(prefix, app_id):
    path = os.path.join(prefix, f"share/applications/{app_id}.desktop")
    code, out = run(["desktop-file-validate", path])
    # desktop-file-validate exits 0 on hints; anything it prints is a finding to fix.
    if code != 0 or out:
        fault(f"desktop-file-validate {os.path.basename(path)}: {out or 'failed'}")
    entry = desktop_entry(path)
    if entry.get("Type") != "Application":
        fault("desktop entry: Type is not Application")
    for key in ("Name", "Name[fa]"):
        if not entry.get(key, "").strip():
            fault(f"desktop entry: no {key}")
    exec_words = entry.get("Exec", "").split()
    # The desktop hands the link as %u after the end of the options ("--"), so nothing in it
    # is read as an option; the program is found on PATH, i.e. in <prefix>/bin.
    if exec_words != ["tessaro", "--", "%u"]:
        fault(f"desktop entry: Exec is \"{entry.get('Exec', '')}\", not the program, \"--\" and %u")
    categories = set(filter(None, entry.get("Categories", "").split(";")))
    if not {"Office", "Finance"} <= categories:
        fault(f"desktop entry: Categories {sorted(categories)} lack Office and Finance")
    if SCHEME_HANDLER not in entry.get("MimeType", "").split(";"):
        fault(f"desktop entry: MimeType does not name {SCHEME_HANDLER}")
    icon = entry.get("Icon", "")
    if not any(
        os.path.isfile(os.path.join(prefix, f"share/icons/hicolor/{d}/apps/{icon}.{ext}"))
        for d, ext in [("scalable", "svg")] + [(f"{n}x{n}", "png") for n in ICON_SIZES]
    ):
        fault(f"desktop entry: Icon \"{icon}\" is not an installed hicolor icon")


def check_metainfo(prefix, app_id):
    path = os.path.join(prefix, f"share/metainfo/{app_id}.metainfo.xml")
    code, out = run(["appstreamcli", "validate", "--no-net", path])
    if code != 0:
        fault(f"appstreamcli validate {os.path.basename(path)}:\n{out}")
    root = ET.parse(path).getroot()
    if root.findtext("id") != app_id:
        fault(f"metainfo: id \"{root.findtext('id')}\" is not {app_id}")
    launchables = [e.text for e in root.findall("launchable") if e.get("type") == "desktop-id"]
    for desktop_id in launchables:
        if not os.path.isfile(os.path.join(prefix, "share/applications", desktop_id or "")):
            fault(f"metainfo: launchable {desktop_id} is not an installed desktop entry")
    if not launchables:
        fault("metainfo: no desktop-id launchable")
    for binary in root.findall("provides/binary"):
        if not os.path.isfile(os.path.join(prefix, "bin", binary.text or "")):
            fault(f"metainfo: provided binary {binary.text} is not installed")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def check_icons(prefix, app_id):
    for n in ICON_SIZES:
        path = os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/{app_id}.png")
        if os.path.isfile(path) and png_size(path) != (n, n):
            fault(f"icon {n}x{n}: the PNG is {png_size(path)}, not {n}x{n}")
    svg = os.path.join(prefix, f"share/icons/hicolor/scalable/apps/{app_id}.svg")
    if os.path.isfile(svg) and not ET.parse(svg).getroot().tag.endswith("svg"):
        fault("icon scalable: not an SVG drawing")


def check_assets_compiled_in(prefix, qrc):
    """The application reads its fonts, icons and pictures from its resources: each file
    of the resource list must be inside the installed executable (rcc keeps the names as
    UTF-16BE), so nothing of assets/ has to be installed beside it."""
    with open(os.path.join(prefix, "bin/tessaro"), "rb") as f:
        binary = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        # The names sit together in one table: look near the last one found before reading
        # the whole executable (hundreds of megabytes in the sanitizer build) again.
        near = None
        for entry in ET.parse(qrc).getroot().iter("file"):
            name = os.path.basename(entry.text.strip()).encode("utf-16-be")
            at = -1
            if near is not None:
                at = binary.find(name, max(0, near - (1 << 20)), near + (1 << 20))
            if at < 0:
                at = binary.find(name)
            if at < 0:
                fault(f"asset {entry.text.strip()} is not in the installed executable's resources")
            else:
                near = at
        binary.close()


def check_qt_runtime_files(sources, plugins, translations):
    """Files of Qt's that the application loads rather than links: the X11 platform plugin
    and, when the sources load them, Qt's Persian translations (the package depends on the
    Debian packages that ship them)."""
    if not os.path.isfile(os.path.join(plugins, "platforms/libqxcb.so")):
        fault(f"Qt's X11 platform plugin is not in {plugins}/platforms")
    catalogues = set()
    for root, _dirs, names in os.walk(sources):
        for name in names:
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    catalogues.update(re.findall(r'"(qt[a-z]*_fa)"', f.read()))
    for catalogue in sorted(catalogues):
        if not os.path.isfile(os.path.join(translations, catalogue + ".qm")):
            fault(f"Qt's Persian translation {catalogue}.qm is not in {translations}")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--prefix", "--app-id", "--qrc", "--sources", "--qt-plugins", "--qt-translations"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    found = installed_files(args.prefix)
    expected = expected_files(args.app_id)
    for path in sorted(expected - found):
        fault(f"not installed: {path}")
    for path in sorted(found - expected):
        fault(f"installed but not part of the application: {path}")

    if "bin/tessaro" in found:
        check_executable(args.prefix)
        check_assets_compiled_in(args.prefix, args.qrc)
    if f"share/applications/{args.app_id}.desktop" in found:
        check_desktop_entry(args.prefix, args.app_id)
    if f"share/metainfo/{args.app_id}.metainfo.xml" in found:
        check_metainfo(args.prefix, args.app_id)
    check_icons(args.prefix, args.app_id)
    check_qt_runtime_files(args.sources, args.qt_plugins, args.qt_translations)

    for text in faults:
        print("FAIL:", text)
    print(f"installed tree {args.prefix}: {len(found)} files, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
