#!/usr/bin/env python3
"""Draws every packaged image of Ombrix Toolbox.

All artwork is our own: simple geometric shapes and the Roboto typeface
(Apache 2.0), rendered with ImageMagick's `convert`. Shapes are drawn at four
times the final size and box-averaged down, which gives clean anti-aliased
edges on a transparent background. The mosaic tile is written directly with
zlib so that its pixels are exactly what this script says.

Run from anywhere:  python3 tools/make_assets.py
Needs: ImageMagick 6 (`convert`) and fonts-roboto-unhinted.
"""

import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONT_DIR = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF"
FONT_BLACK = os.path.join(FONT_DIR, "Roboto-Black.ttf")
FONT_BOLD = os.path.join(FONT_DIR, "Roboto-Bold.ttf")
FONT_MEDIUM = os.path.join(FONT_DIR, "Roboto-Medium.ttf")
FONT_REGULAR = os.path.join(FONT_DIR, "Roboto-Regular.ttf")
FONT_LIGHT = os.path.join(FONT_DIR, "Roboto-Light.ttf")

NAVY = "#1a237e"
INDIGO = "#303f9f"
LIGHT_BLUE = "#64b5f6"
PALE_BLUE = "#bbdefb"
RED = "#E60012"

SS = 4  # supersampling factor


def run(args):
    subprocess.run(["convert"] + [str(a) for a in args], check=True)


def finish(args, out, w, h):
    """Appends the box-filter reduction and writes a 32-bit RGBA PNG."""
    os.makedirs(os.path.dirname(out), exist_ok=True)
    run(args + ["-filter", "Box", "-resize", f"{w}x{h}!",
                "-define", "png:exclude-chunks=date,time",
                "-strip", f"PNG32:{out}"])


def mix(c1, c2, t):
    a = [int(c1[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(c2[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * t):02x}" for x, y in zip(a, b))


def text_width(font, size, text):
    out = subprocess.run(["convert", "-font", font, "-pointsize", str(size),
                          f"label:{text}", "-format", "%w", "info:"],
                         check=True, capture_output=True, text=True).stdout
    return int(out)


# --- the Ombrix mark -------------------------------------------------------
# An indigo tile holding a white "O" ring, open at the upper right where a
# light-blue moon sits: the shadow ("umbra") the name plays on.

def arc_points(cx, cy, r, a0, a1, steps=120):
    """Points of a clockwise circular arc from angle a0 to a1 (degrees, y down)."""
    import math
    pts = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        pts.append(f"{cx + r * math.cos(a):.2f},{cy + r * math.sin(a):.2f}")
    return " ".join(pts)


def mark(size):
    """convert arguments for a size x size image of the mark (already scaled)."""
    s = size
    inset = round(s * 0.03)
    radius = round(s * 0.22)
    top, bottom = "#3949ab", NAVY
    cx = cy = s / 2
    r = s * 0.25
    ring = s * 0.11
    # Moon in the ring's opening at 45 degrees, upper right.
    mx = cx + r * 0.7071
    my = cy - r * 0.7071
    mr = s * 0.105
    return [
        "(", "-size", f"{s}x{s}", f"gradient:{top}-{bottom}",
        "(", "-size", f"{s}x{s}", "xc:none", "-fill", "white",
        "-draw", f"roundrectangle {inset},{inset} {s - inset - 1},{s - inset - 1} {radius},{radius}",
        ")", "-alpha", "set", "-compose", "DstIn", "-composite", "-compose", "Over",
        "-fill", "none", "-stroke", "white", "-strokewidth", f"{ring:.2f}",
        "-draw", "stroke-linecap round stroke-linejoin round polyline " + arc_points(cx, cy, r, 3, 267),
        "-stroke", "none", "-fill", LIGHT_BLUE,
        "-draw", f"circle {mx:.2f},{my:.2f} {mx + mr:.2f},{my:.2f}",
        "-fill", "rgba(255,255,255,0.45)",
        "-draw", f"circle {mx - mr * 0.32:.2f},{my - mr * 0.32:.2f} {mx - mr * 0.32 + mr * 0.26:.2f},{my - mr * 0.32:.2f}",
        ")",
    ]


def make_product_logo(out, size=256):
    s = size * SS
    finish(mark(s), out, size, size)


def make_full_logo(out, h=256):
    H = h * SS
    m = round(H * 0.86)
    my = (H - m) // 2
    word_size = round(H * 0.58)
    tag_size = round(H * 0.105)
    x0 = my + m + round(H * 0.14)
    baseline = round(H * 0.62)
    o_w = text_width(FONT_BLACK, word_size, "O")
    rest_x = x0 + o_w - round(word_size * 0.02)
    w = -(-(rest_x + text_width(FONT_BLACK, word_size, "mbrix") + my) // (SS * 16)) * 16
    W = w * SS
    args = ["-size", f"{W}x{H}", "xc:none"]
    args += mark(m) + ["-geometry", f"+{my}+{my}", "-composite"]
    args += ["-font", FONT_BLACK, "-pointsize", word_size,
             "-fill", RED, "-annotate", f"+{x0}+{baseline}", "O",
             "-fill", NAVY, "-annotate", f"+{rest_x}+{baseline}", "mbrix"]
    args += ["-font", FONT_MEDIUM, "-pointsize", tag_size, "-kerning", round(tag_size * 0.32),
             "-fill", "#3f51b5",
             "-annotate", f"+{x0 + round(word_size * 0.04)}+{baseline + round(H * 0.21)}",
             "BROKER TOOLBOX"]
    finish(args, out, w, h)


def make_company_logo(out, h=256):
    # Lumaqi: four light facets forming a diamond, and a light wordmark.
    H = h * SS
    size = round(H * 0.40)
    x0 = round(H * 1.0)
    w = -(-(x0 + text_width(FONT_REGULAR, size, "Lumaqi") + size // 10 * 5 + round(H * 0.12)) // (SS * 16)) * 16
    W = w * SS
    cx, cy = H * 0.5, H * 0.5
    d = H * 0.36
    g = H * 0.028
    facets = [
        (LIGHT_BLUE, [(cx, cy - d), (cx + d, cy), (cx, cy)], (0, -1)),
        ("#3949ab", [(cx + d, cy), (cx, cy + d), (cx, cy)], (1, 0)),
        (NAVY, [(cx, cy + d), (cx - d, cy), (cx, cy)], (0, 1)),
        ("#90caf9", [(cx - d, cy), (cx, cy - d), (cx, cy)], (-1, 0)),
    ]
    args = ["-size", f"{W}x{H}", "xc:none"]
    for colour, pts, _ in facets:
        # pull each facet slightly away from the centre to leave hairline gaps
        ox = sum(p[0] for p in pts) / 3 - cx
        oy = sum(p[1] for p in pts) / 3 - cy
        n = (ox * ox + oy * oy) ** 0.5
        dx, dy = g * ox / n, g * oy / n
        poly = " ".join(f"{x + dx:.1f},{y + dy:.1f}" for x, y in pts)
        args += ["-fill", colour, "-draw", f"polygon {poly}"]
    args += ["-font", FONT_REGULAR, "-pointsize", size, "-kerning", round(size * 0.02),
             "-fill", NAVY, "-annotate", f"+{x0}+{round(H * 0.62)}", "Lumaqi"]
    args += ["-font", FONT_MEDIUM, "-pointsize", round(H * 0.085), "-kerning", round(H * 0.04),
             "-fill", "#5c6bc0", "-annotate", f"+{x0 + round(H * 0.02)}+{round(H * 0.80)}",
             "FINANCE  GROUP"]
    finish(args, out, w, h)


# --- lender badges -----------------------------------------------------------
# Invented marks for the five lenders the office works with: each a distinct
# colour and shape so the tiles are told apart at a glance.

def badge_base(s, colour, dark, shape):
    inset = round(s * 0.04)
    if shape == "circle":
        draw = f"circle {s / 2},{s / 2} {s / 2},{inset}"
    else:
        rr = round(s * (0.18 if shape == "round" else 0.08))
        draw = f"roundrectangle {inset},{inset} {s - inset - 1},{s - inset - 1} {rr},{rr}"
    return [
        "-size", f"{s}x{s}", f"gradient:{colour}-{dark}",
        "(", "-size", f"{s}x{s}", "xc:none", "-fill", "white", "-draw", draw, ")",
        "-alpha", "set", "-compose", "DstIn", "-composite", "-compose", "Over",
    ]


def centred_text(s, font, size, text, colour, y_frac, kerning=0):
    w = text_width(font, size, text) + kerning * (len(text) - 1)
    x = round((s - w) / 2)
    return ["-font", font, "-pointsize", size, "-kerning", kerning,
            "-fill", colour, "-annotate", f"+{x}+{round(s * y_frac)}", text]


def make_lender(out, name, size=256):
    s = size * SS
    if name == "PHD":
        # green shield-like tile with three pillars over the letters
        args = badge_base(s, "#2e7d32", "#1b5e20", "round")
        col = "rgba(255,255,255,0.9)"
        top = s * 0.20
        args += ["-fill", col, "-draw",
                 f"polygon {s * 0.30:.0f},{top + s * 0.10:.0f} {s * 0.5:.0f},{top:.0f} {s * 0.70:.0f},{top + s * 0.10:.0f}"]
        for i in range(3):
            x = s * (0.34 + i * 0.12)
            args += ["-draw", f"rectangle {x:.0f},{top + s * 0.13:.0f} {x + s * 0.06:.0f},{top + s * 0.25:.0f}"]
        args += centred_text(s, FONT_BLACK, round(s * 0.27), "PHD", "white", 0.77, round(s * 0.005))
    elif name == "PMA":
        # orange disc with two rising chevrons
        args = badge_base(s, "#fb8c00", "#e65100", "circle")
        args += ["-fill", "none", "-stroke", "rgba(255,255,255,0.9)", "-strokewidth", round(s * 0.04)]
        for k, alpha in ((0, "0.95"), (1, "0.6")):
            y = s * (0.30 + k * 0.08)
            args += ["-stroke", f"rgba(255,255,255,{alpha})", "-draw",
                     f"stroke-linecap round stroke-linejoin round polyline "
                     f"{s * 0.36:.0f},{y + s * 0.07:.0f} {s * 0.5:.0f},{y - s * 0.03:.0f} {s * 0.64:.0f},{y + s * 0.07:.0f}"]
        args += ["-stroke", "none"]
        args += centred_text(s, FONT_BLACK, round(s * 0.27), "PMA", "white", 0.72)
    elif name == "ORDE":
        # burgundy square with a bold underline, condensed letters
        args = badge_base(s, "#ad1457", "#6a0f3b", "square")
        args += centred_text(s, FONT_BLACK, round(s * 0.25), "ORDE", "white", 0.58, round(s * 0.004))
        args += ["-fill", "#f8bbd0", "-draw",
                 f"rectangle {s * 0.22:.0f},{s * 0.67:.0f} {s * 0.78:.0f},{s * 0.70:.0f}"]
    elif name == "PRZ":
        # teal tile with a diagonal light band
        args = badge_base(s, "#00897b", "#004d40", "round")
        args += ["-fill", "rgba(255,255,255,0.14)", "-draw",
                 f"polygon {s * 0.55:.0f},0 {s * 0.85:.0f},0 {s * 0.45:.0f},{s:.0f} {s * 0.15:.0f},{s:.0f}",
                 "(", "-size", f"{s}x{s}", "xc:none", ")", "-compose", "Over", "-composite"]
        # re-clip the band to the tile's outline
        args = ["("] + args + [")",
                "(", "-size", f"{s}x{s}", "xc:none", "-fill", "white", "-draw",
                f"roundrectangle {round(s * 0.04)},{round(s * 0.04)} {s - round(s * 0.04) - 1},{s - round(s * 0.04) - 1} {round(s * 0.18)},{round(s * 0.18)}",
                ")", "-compose", "DstIn", "-composite", "-compose", "Over"]
        args += centred_text(s, FONT_BLACK, round(s * 0.30), "PRZ", "white", 0.62, round(s * 0.006))
    elif name == "Mezy":
        # purple disc, friendly lowercase word with an amber dot
        args = badge_base(s, "#8e24aa", "#4a148c", "circle")
        size = round(s * 0.25)
        args += centred_text(s, FONT_BOLD, size, "mezy", "white", 0.58)
        args += ["-fill", "#ffca28", "-draw",
                 f"circle {s * 0.5:.0f},{s * 0.72:.0f} {s * 0.5 + s * 0.035:.0f},{s * 0.72:.0f}"]
    else:
        raise ValueError(name)
    finish(args, out, size, size)


# --- mosaic tile -------------------------------------------------------------

def png_rgba(path, w, h, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xffffffff)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_mosaic_tile(out, blocks=4, block=14):
    # What a pixelated picture looks like: a few large square blocks of one
    # colour each, neighbours close in tone, taken from a soft field of muted
    # slate, teal and sand with a little jitter. No alternating light and
    # dark cells: that reads as the see-through checkerboard of an image
    # editor. At the 28 x 28 stamp the blocks are 7 pixels, near the 8-pixel
    # blocks the pixelation underneath uses. Fully opaque except a softer
    # outer ring, so neighbouring stamps blend into one another.
    rng = random.Random(0x0B1A)
    palette = [(92, 110, 134), (118, 140, 150), (150, 156, 148), (178, 168, 146), (132, 128, 138)]
    size = blocks * block
    px = [0] * (size * size * 4)
    for by in range(blocks):
        for bx in range(blocks):
            # A smooth walk through the palette across the tile, diagonal.
            t = (bx * 0.9 + by * 1.3) / (0.9 + 1.3) / (blocks - 1) * (len(palette) - 1)
            lo = min(int(t), len(palette) - 2)
            f = t - lo
            base = [palette[lo][k] * (1 - f) + palette[lo + 1][k] * f for k in range(3)]
            v = rng.randint(-14, 14)
            r, g, b = (int(round(c + v + rng.randint(-5, 5))) for c in base)
            edge = bx in (0, blocks - 1) or by in (0, blocks - 1)
            a = 235 if edge else 255
            for y in range(by * block, (by + 1) * block):
                for x in range(bx * block, (bx + 1) * block):
                    i = (y * size + x) * 4
                    px[i:i + 4] = [max(0, min(255, c)) for c in (r, g, b)] + [a]
    png_rgba(out, size, size, px)


# --- window icon -------------------------------------------------------------

ICON_SIZES = [16, 20, 24, 32, 40, 48, 64, 128, 256]


def make_icons(png_out, ico_out):
    make_product_logo(png_out, 256)
    with tempfile.TemporaryDirectory() as tmp:
        parts = []
        for n in ICON_SIZES:
            p = os.path.join(tmp, f"icon_{n:03d}.png")
            finish(mark(n * SS), p, n, n)
            parts.append(p)
        os.makedirs(os.path.dirname(ico_out), exist_ok=True)
        run(parts + [ico_out])


def main():
    a = lambda *p: os.path.join(ROOT, *p)
    make_product_logo(a("assets", "logo", "ombrix_logo.png"))
    make_full_logo(a("assets", "logo", "Full_Logo.png"))
    make_company_logo(a("assets", "logo", "Lumaqi_logo.png"))
    for name in ("PHD", "PMA", "ORDE", "PRZ", "Mezy"):
        make_lender(a("assets", "Lender Icon", f"{name}.png"), name)
    make_mosaic_tile(a("assets", "mosaic", "mosaic_tile.png"))
    make_icons(a("assets", "icon", "ombrix-toolbox.png"),
               a("windows", "runner", "resources", "app_icon.ico"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
