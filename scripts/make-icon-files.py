#!/usr/bin/env python3
"""Draws the desktop icon files resources/savro.svg and resources/savro.png (32 x 32) from the
icon art in resources/MainResources.cpp, so the window's icon and the desktop's are one
picture. Run it after changing the art; its outputs are committed."""
import pathlib
import re
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE = ROOT / "resources" / "MainResources.cpp"


def read_art():
    text = SOURCE.read_text()
    palette = {key: int(argb, 16) for key, argb in
               re.findall(r"\{'(.)', 0x([0-9A-Fa-f]{8})u\}", text)}
    art = text.split("kIconArt[kIconSize] = {", 1)[1].split("};", 1)[0]
    rows = re.findall(r'"([^"]*)"', art)
    assert len(rows) == 32 and all(len(r) == 32 for r in rows), "the art is 32 x 32"
    return palette, rows


def rgba(argb):
    return ((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24)


def write_png(path, palette, rows):
    raw = b"".join(b"\x00" + b"".join(bytes(rgba(palette[c])) for c in row) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                     + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_svg(path, palette, rows):
    """One rectangle per run of equal pixels in a row, drawn with crisp edges."""
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" '
             'viewBox="0 0 32 32" shape-rendering="crispEdges">']
    for y, row in enumerate(rows):
        x = 0
        while x < len(row):
            end = x
            while end < len(row) and row[end] == row[x]:
                end += 1
            r, g, b, a = rgba(palette[row[x]])
            if a:
                parts.append(f'<rect x="{x}" y="{y}" width="{end - x}" height="1" '
                             f'fill="#{r:02x}{g:02x}{b:02x}"/>')
            x = end
    parts.append("</svg>")
    path.write_text("\n".join(parts) + "\n")


def main():
    palette, rows = read_art()
    write_png(ROOT / "resources" / "savro.png", palette, rows)
    write_svg(ROOT / "resources" / "savro.svg", palette, rows)


if __name__ == "__main__":
    main()
