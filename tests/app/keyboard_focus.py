#!/usr/bin/python3
"""Keyboard focus in the real app, as a keyboard user meets it: Tab through
every page and dialog, and for each control Tab reaches compare its pixels on
the screen with the focus and without it (a ring or outline must show, not a
tint nobody sees). Then the focus after a dialog or panel closes with Escape:
back on the control that opened it. Through the AT-SPI tree (which control
has the focus, where it is) and the X server (keys, screen pixels) only.

usage: keyboard_focus.py <ombrix-toolbox> [screenshot folder]"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_tree as at  # noqa: E402
from accessibility_tree import App, extents, fail, key, role_of, wait_for, xdotool  # noqa: E402

SHOTS = None


def grab(rect):
    """The screen's pixels in rect (x, y, w, h) as rows of (r, g, b)."""
    x, y, w, h = (int(v) for v in rect)
    x, y = max(x, 0), max(y, 0)
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                          "rgb:-"], capture_output=True, timeout=20).stdout
    return [[tuple(raw[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)] \
        if len(raw) == w * h * 3 else None


def luminance(p):
    def ch(v):
        s = v / 255.0
        return s / 12.92 if s <= 0.03928 else ((s + 0.055) / 1.055) ** 2.4
    return 0.2126 * ch(p[0]) + 0.7152 * ch(p[1]) + 0.0722 * ch(p[2])


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def changed(a, b):
    """Pixels that differ so a person sees it (contrast 1.4 or more)."""
    if a is None or b is None or len(a) != len(b):
        return 0
    return sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) if pa != pb and contrast(pa, pb) >= 1.4)


def focused(app):
    for n in app.nodes():
        if "focused" in at.states_of(n) and role_of(n) in at.CONTROL_ROLES:
            return n
    return None


def around(rect, margin=6):
    x, y, w, h = rect
    return (x - margin, y - margin, w + 2 * margin, h + 2 * margin)


def tab_through(app, where, must_reach=(), limit=60):
    """Tabs until the focus comes round; checks each control draws its focus.
    The picture without focus is taken when the next Tab has moved it on."""
    xdotool("mousemove", "0", "0")  # no hover in the way
    time.sleep(0.5)
    visited, pending = [], None
    for _ in range(limit):
        key("Tab")
        time.sleep(0.35)  # focus transitions
        n = focused(app)
        if pending is not None:
            name, rect, with_focus = pending
            without = grab(rect)
            count = changed(with_focus, without)
            needed = max(20, (rect[2] + rect[3]) // 2)
            if count < needed:
                fail(where, f"{name!r}: the focus changes {count} pixels visibly (at least {needed} wanted)")
                save_shot(f"{where}-{name}-focused", with_focus)
            pending = None
        if n is None:
            visited.append(None)
            continue
        r = extents(n)
        entry = (n.name, r)
        if entry in visited:
            break
        visited.append(entry)
        pending = (n.name, around(r), grab(around(r)))
    names = [v[0] for v in visited if v is not None]
    print(f"{where}: Tab visits {names}", flush=True)
    for name in must_reach:
        if name not in names:
            fail(where, f"Tab never reaches {name!r}")
    return names


def save_shot(name, pixels):
    """Keeps a failing control's focused look for a person to see."""
    if not SHOTS or not pixels:
        return
    h, w = len(pixels), len(pixels[0])
    path = os.path.join(SHOTS, "".join(c if c.isalnum() or c in "-_" else "_" for c in name) + ".png")
    flat = bytes(v for row in pixels for p in row for v in p)
    raw = b"".join(b"\x00" + flat[r * w * 3:(r + 1) * w * 3] for r in range(h))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def screen(name):
    if SHOTS:
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], timeout=20)


def tab_to(app, name, limit=60):
    for _ in range(limit):
        n = focused(app)
        if n is not None and n.name == name:
            return True
        key("Tab")
        time.sleep(0.1)
    return False


def returns_to(app, where, opener, open_keys, opened, close_keys=("Escape",), tabs_inside=2):
    """Tab to opener, open with open_keys, Tab about inside, close with
    close_keys: the focus is on the opener again."""
    if not tab_to(app, opener):
        fail(where, f"Tab does not reach {opener!r}")
        return
    for k in open_keys:
        key(k)
    if not wait_for(lambda: opened(app), 8):
        fail(where, f"{'+'.join(open_keys)} on {opener!r} opened nothing")
        return
    time.sleep(0.6)
    for _ in range(tabs_inside):
        key("Tab")
        time.sleep(0.2)
    for k in close_keys:
        key(k)
    time.sleep(0.8)
    n = focused(app)
    if n is None or n.name != opener:
        fail(where, f"after {'+'.join(close_keys)} the focus is on {n.name if n else None!r}, not {opener!r}")
        return
    # And the person sees it there: the opener draws its focus until Tab moves on.
    rect = around(extents(n))
    back = grab(rect)
    key("Tab")
    time.sleep(0.35)
    count, needed = changed(back, grab(rect)), max(20, (rect[2] + rect[3]) // 2)
    if count < needed:
        fail(where, f"the focus is back on {opener!r} but does not show ({count} pixels change, {needed} wanted)")
        save_shot(f"{where}-{opener}-back", back)
    else:
        print(f"{where}: focus back on {opener!r}, shown", flush=True)


def dialog_open(app):
    return any(role_of(n) == "dialog" for n in app.nodes())


def go(app, rail_name, marker):
    return at.press(app, rail_name, pick=at.smallest) and app.wait_named(marker) is not None


def main():
    global SHOTS
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("needs a display and a D-Bus session")
        return 1
    SHOTS = sys.argv[2] if len(sys.argv) > 2 else None
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                    "--method", "org.a11y.Bus.GetAddress"], capture_output=True, timeout=20)
    home = tempfile.mkdtemp(prefix="ombrix-focus-")
    os.chmod(home, 0o700)
    for d in ("files", "Documents"):
        os.makedirs(os.path.join(home, d))
    app = App(sys.argv[1], home, at.PINNED_TODAY)
    try:
        tab_through(app, "Home", ["YTD Calculator", "Mortgage Repayer", "Settings"])
        returns_to(app, "Home: calculator dialog", "Quick Calculator", ["Return"], lambda a: a.named("Backspace"))
        # The calculator dialog: its close, copy, clear and keys.
        tab_to(app, "Quick Calculator")
        key("Return")
        app.wait_named("Backspace")
        time.sleep(0.6)
        at.type_text("7/8")
        key("Return")  # a result: the copy button shows
        time.sleep(0.4)
        tab_through(app, "Calculator dialog", ["Close", "Copy", "AC (Clear Current)", "7", "=", "Backspace"])
        key("Escape")
        app.gone("Backspace")
        returns_to(app, "Home: settings menu", "Settings", ["Return"], lambda a: a.named("Screenshot Hotkey"))

        go(app, "Mortgage", "Mortgage Calculator")
        tab_through(app, "Mortgage", ["Calculate", "Type", "Frequency"])
        screen("mortgage")

        go(app, "YTD", "YTD Calculator")
        tab_through(app, "YTD", ["Employment", "Pay Frequency", "Choose pay date", "Choose commencement date"])
        returns_to(app, "YTD: date picker", "Choose pay date", ["Return"], dialog_open)

        go(app, "Forms", "PHD")
        tab_through(app, "Forms", ["PHD"])
        returns_to(app, "Forms: lender panel", "PHD", ["Return"], dialog_open)
        tab_to(app, "PHD")
        key("Return")
        wait_for(lambda: dialog_open(app), 8)
        time.sleep(0.6)
        tab_through(app, "Forms (lender panel)", ["Close"])
        key("Escape")
        wait_for(lambda: not dialog_open(app), 8)

        go(app, "Merge PDF", "CHOOSE FILES")
        tab_through(app, "Merge PDF", ["CHOOSE FILES"])
    finally:
        app.stop()
        shutil.rmtree(home, ignore_errors=True)
    if at.failures:
        print(f"{len(at.failures)} failures")
        return 1
    print("every control Tab reaches shows its focus; closing gives the focus back to the opener")
    return 0


if __name__ == "__main__":
    sys.exit(main())
