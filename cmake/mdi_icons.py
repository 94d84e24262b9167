#!/usr/bin/env python3
"""Build-time generator for the icon font pieces.

table FONT.svg OUT.inc
    The icon-name table: every glyph of the font under its name in lower
    camel case ("numeric-1-box" -> "numeric1Box"), one C++ initialiser line each.

svgs FONT.svg MAP OUTDIR
    For every "group/name font-glyph-name" line of MAP, writes
    OUTDIR/icons/group/name.svg (the glyph's outline), OUTDIR/icons/glyphs.json
    ("group/name" -> glyph character) and OUTDIR/korvan_icons.qrc, which also
    carries the TrueType font next to the SVG font as qml/fonts/.
"""
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

SVG_NS = "{http://www.w3.org/2000/svg}"


def read_font(path):
    root = ET.parse(path).getroot()
    font = root.find(f".//{SVG_NS}font")
    face = font.find(f"{SVG_NS}font-face")
    em = float(face.get("units-per-em"))
    ascent = float(face.get("ascent"))
    glyphs = {}
    for g in font.findall(f"{SVG_NS}glyph"):
        name = g.get("glyph-name")
        code = g.get("unicode")
        if not name or not code or len(code) != 1:
            continue
        glyphs[name] = (ord(code), g.get("d", "").strip(), float(g.get("horiz-adv-x", em)))
    return em, ascent, glyphs


def camel(name):
    return re.sub(r"-(.)", lambda m: m.group(1).upper(), name).replace("-", "")


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def table(font_path, out_path):
    _, _, glyphs = read_font(font_path)
    entries = sorted((camel(n), c) for n, (c, _, _) in glyphs.items())
    names = [n for n, _ in entries]
    if len(set(names)) != len(names):
        sys.exit("icon names collide after camel-casing")
    lines = ["// Generated from the icon font at build time; do not edit.\n"]
    for name, code in entries:
        lines.append('{"%s", 0x%04X},\n' % (name, code))
    write_if_changed(out_path, "".join(lines))


def svgs(font_path, map_path, out_dir, ttf_path):
    em, ascent, glyphs = read_font(font_path)
    mapping = {}
    with open(map_path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            key, glyph = line.split()
            if glyph not in glyphs:
                sys.exit(f"{map_path}:{number}: the font has no glyph '{glyph}'")
            mapping[key] = glyph
    files = []
    for key, glyph in sorted(mapping.items()):
        _, d, adv = glyphs[glyph]
        # Font outlines grow upwards from the baseline; SVG's y axis points down.
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 %g %g" width="24" height="24">'
               '<path transform="translate(0 %g) scale(1 -1)" d="%s"/></svg>\n' % (adv, em, ascent, d))
        rel = f"icons/{key}.svg"
        write_if_changed(os.path.join(out_dir, rel), svg)
        files.append(rel)
    glyph_map = {key: chr(glyphs[g][0]) for key, g in mapping.items()}
    write_if_changed(os.path.join(out_dir, "icons/glyphs.json"),
                     json.dumps(glyph_map, sort_keys=True, ensure_ascii=False, indent=1) + "\n")
    files.append("icons/glyphs.json")
    qrc = ['<RCC>\n    <qresource prefix="/">\n']
    qrc += [f"        <file>{f}</file>\n" for f in files]
    qrc.append(f'        <file alias="qml/fonts/materialdesignicons-webfont.ttf">{ttf_path}</file>\n')
    qrc.append("    </qresource>\n</RCC>\n")
    write_if_changed(os.path.join(out_dir, "korvan_icons.qrc"), "".join(qrc))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "table":
        table(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 6 and sys.argv[1] == "svgs":
        svgs(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    else:
        sys.exit(__doc__)
