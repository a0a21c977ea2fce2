#!/usr/bin/python3
"""Every page and dialog of the real app at the window sizes people meet: the
start size, the minimum, maximised, full screen, and a size a tiling window
manager hands out without regard to the aspect lock. Through the AT-SPI tree
and the X server only: every control and every figure must lie inside the
window, no two controls may overlap, dialogs stay inside the window, and a
tooltip sits beside its control without covering a neighbour. A screenshot of
every page at every size is kept in the shots folder for a person to look at.

usage: window_sizes.py <ombrix-toolbox> <drag_source> <wm_state> <shots folder>"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_tree as at  # noqa: E402  (the same tree helpers and page steps)

SCROLLERS = {"list", "table", "tree table", "scroll pane", "viewport"}
FILES = [f"scan{i}.png" for i in range(1, 7)]


def inside(r, box, slack=1):
    return (r[0] >= box[0] - slack and r[1] >= box[1] - slack and r[0] + r[2] <= box[0] + box[2] + slack
            and r[1] + r[3] <= box[1] + box[3] + slack)


def intersection(a, b):
    x0, y0 = max(a[0], b[0]), max(a[1], b[1])
    x1, y1 = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return (x0, y0, x1 - x0, y1 - y0) if x1 > x0 and y1 > y0 else None


def shown_part(node, r):
    """The part of `r` that a scrolling ancestor (list, table) lets through, or
    None when it is scrolled out of view."""
    holder = node.parent
    for _ in range(60):
        if holder is None:
            break
        if at.role_of(holder) in SCROLLERS:
            box = at.extents(holder)
            if box and box[2] > 0 and box[3] > 0:
                r = intersection(r, box)
                if r is None:
                    return None
        try:
            holder = holder.parent
        except Exception:
            break
    return r


def ancestors(node):
    out = set()
    holder = node.parent
    for _ in range(60):
        if holder is None:
            break
        out.add(holder)
        try:
            holder = holder.parent
        except Exception:
            break
    return out


def check_layout(app, state):
    """What a person would see cut off or covered: figures and controls outside
    the window, a dialog larger than the window, controls on top of each other."""
    where = f"{app.size_name} {state}"
    win = app.window_rect()
    scope = app.scope()
    if scope != app.frame():
        r = at.extents(scope)
        if r and r[2] > 0 and not inside(r, win):
            at.fail(where, f"the {at.role_of(scope)} {scope.name!r} {r} does not fit inside the window {win}")
    boxes = []
    for node in app.nodes(scope):
        role = at.role_of(node)
        r = at.extents(node)
        if r is None or r[2] <= 0 or r[3] <= 0:
            continue
        if role in at.FIGURE_ROLES and node.name:
            part = shown_part(node, r)
            if part is not None and not inside(part, win):
                at.fail(where, f"{role} {node.name!r} at {r} is cut off by the window {win}")
        if role in at.CONTROL_ROLES or role == "scroll bar":
            part = shown_part(node, r)
            if part is not None:
                boxes.append((node, role, part))
    # Partial overlap only: a button drawn inside a text box (a calendar
    # button) is one control inside another, not one covering another.
    for i, (a, a_role, ra) in enumerate(boxes):
        for b, b_role, rb in boxes[i + 1:]:
            common = intersection(ra, rb)
            if common is None or common[2] <= 2 or common[3] <= 2:
                continue
            if inside(ra, rb, 0) or inside(rb, ra, 0) or a in ancestors(b) or b in ancestors(a):
                continue
            at.fail(where, f"{a_role} {a.name!r} {ra} and {b_role} {b.name!r} {rb} overlap")


def check_tooltip(app, name, where, neighbours, pick=None, roles=("push button",)):
    """Hovers a control until its tooltip shows: the tooltip must be inside the
    window, beside the control, and cover none of its neighbours (the controls
    `neighbours` accepts: the other rail items, the other rows and buttons)."""
    node = (pick or at.smallest)(app, name, roles)
    r = at.extents(node) if node is not None else None
    if r is None:
        at.fail(where, f"no {name!r} to hover")
        return
    at.xdotool("mousemove", "0", "0")
    time.sleep(0.3)
    cx, cy = at.centre(r)
    at.xdotool("mousemove", "--sync", str(int(cx)), str(int(cy)))
    tip = at.wait_for(lambda: next((n for n in app.nodes() if at.role_of(n) == "tool tip"), None), 4)
    tr = at.extents(tip) if tip is not None else None
    if tr is None:
        at.fail(where, f"hovering {name!r} showed no tooltip")
        return
    win = app.window_rect()
    if not inside(tr, win):
        at.fail(where, f"the tooltip of {name!r} {tr} is not inside the window {win}")
    if intersection(tr, r) is not None:
        at.fail(where, f"the tooltip of {name!r} {tr} covers its own control {r}")
    own = ancestors(node) | {node}
    for other in app.nodes():
        if other in own or at.role_of(other) not in at.CONTROL_ROLES or not neighbours(other):
            continue
        o = at.extents(other)
        common = intersection(tr, o) if o and o[2] > 0 else None
        if common is not None and common[2] > 1 and common[3] > 1:
            at.fail(where, f"the tooltip of {name!r} {tr} covers {at.role_of(other)} {other.name!r} {o}")
    # Beside: level with the control (it overlaps the control's rows or columns).
    if not (tr[1] < r[1] + r[3] and r[1] < tr[1] + tr[3]) and not (tr[0] < r[0] + r[2] and r[0] < tr[0] + tr[2]):
        at.fail(where, f"the tooltip of {name!r} {tr} is not beside its control {r}")
    at.xdotool("mousemove", "0", "0")
    at.wait_for(lambda: not any(at.role_of(n) == "tool tip" for n in app.nodes()), 3)


def open_mezy(app):
    return at.press(app, "Mezy") and at.wait_for(lambda: at.dialog_open(app), 8)


def drop_files(app):
    """Six files dropped from outside, so the list scrolls at small sizes."""
    helper = subprocess.Popen([app.drag_source] + [os.path.join(app.home, "files", n) for n in FILES],
                              stdout=subprocess.PIPE, text=True, env=app.env)
    try:
        if helper.stdout.readline().strip() != "ready":
            return False
        zone = app.wait_named("Drop files here")
        tx, ty = at.centre(at.extents(zone))
        wid = at.wait_for(lambda: at.xdotool("search", "--onlyvisible", "--pid", str(helper.pid)).split("\n")[0], 10)
        geometry = dict(re.findall(r"(\w+)=(\d+)", at.xdotool("getwindowgeometry", "--shell", wid)))
        sx, sy = int(geometry["X"]) + int(geometry["WIDTH"]) // 2, int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2
        at.xdotool("mousemove", "--sync", str(sx), str(sy))
        at.xdotool("mousedown", "1")
        for f in (0.02, 0.1, 0.3, 0.6, 0.9, 1.0):
            at.xdotool("mousemove", str(int(sx + (tx - sx) * f)), str(int(sy + (ty - sy) * f)))
            time.sleep(0.15)
        at.xdotool("mousemove", str(int(tx) + 3), str(int(ty) + 3))
        time.sleep(0.3)
        at.xdotool("mouseup", "1")
        return at.wait_for(lambda: len(at.by_y(app, "Remove")) == len(FILES) or
                           all(n in at.list_order(app) for n in FILES[:2]), 8)
    finally:
        helper.terminate()
        helper.wait(5)


def rail_tooltips(app, where):
    for name in ("Quick Calculator", "Forms", "YTD", "Mortgage", "Merge PDF", "Settings"):
        check_tooltip(app, name, where, lambda other: other.name in at.RAIL)


def row_tooltips(app, where):
    rows = at.by_y(app, "Move up")
    if len(rows) < 2:
        at.fail(where, "fewer than two rows to hover")
        return
    check_tooltip(app, "Move up", where, lambda other: at.role_of(other) in ("push button", "list item"),
                  pick=lambda a, n, roles: at.by_y(a, "Move up")[1])


def open_date_picker(app):
    return at.press(app, "Choose pay date") and app.wait_named("Select date") is not None


def leave_menu(app):
    at.key("Escape")
    time.sleep(0.5)


# State, how to get there from the one before, how to leave it, and a check of its own.
STATES = [
    ("Home", None, None, None),
    ("Quick Calculator", at.enter_calculator, at.leave_dialog, None),
    ("Forms", at.enter_forms, None, None),
    ("Forms (PHD panel)", at.open_lender_panel, at.close_lender_panel, None),
    ("Forms (Mezy panel)", open_mezy, at.close_lender_panel, None),
    ("YTD", at.enter_rail("YTD", "YTD Calculator"), None, rail_tooltips),
    ("YTD (date picker)", open_date_picker, leave_menu, None),
    ("Mortgage", at.enter_rail("Mortgage", "Mortgage Calculator"), None, None),
    ("Mortgage (balloon on)", at.balloon_on, None, None),
    ("Merge PDF", at.enter_rail("Merge PDF", "Ombrix Merge"), None, None),
    ("Merge PDF (six files)", drop_files, None, row_tooltips),
    ("Settings menu", at.open_settings, leave_menu, None),
]
NAMES = {p["name"]: p.get("names", []) for p in at.PAGES}
NAMES["Forms (PHD panel)"] = ["Close", "PHD Calculator"]
NAMES["Forms (Mezy panel)"] = ["Close", "Propel Calculator", "Specialist Alt Doc Package"]
NAMES["Merge PDF (six files)"] = ["Move up", "Move down", "Remove"]
NAMES["Quick Calculator"] = ["Close", "Undo", "Backspace", "Fraction", "7", "=", "÷", "×", "-", "+",
                             "AC (Clear Current)"]


def screenshot(app, shots, state):
    name = re.sub(r"[^A-Za-z0-9]+", "_", f"{app.size_name} {state}").strip("_").lower()
    at.xdotool("mousemove", "0", "0")
    path = os.path.join(shots, name + ".png")
    try:
        subprocess.run(["import", "-window", app.xid, path], capture_output=True, timeout=20)
    except subprocess.TimeoutExpired:
        at.fail(f"{app.size_name} {state}", "no screenshot could be taken")
        return None
    return path


def walk_states(app, shots):
    for state, enter, leave, extra in STATES:
        where = f"{app.size_name} {state}"
        if enter is not None and not enter(app):
            at.fail(where, "could not get there through the tree")
            screenshot(app, shots, state + " (not reached)")
            at.key("Escape")  # whatever dialog is in the way
            time.sleep(0.5)
            continue
        time.sleep(0.6)
        at.check_page(app, {"name": state, "names": NAMES.get(state, [])})
        check_layout(app, state)
        screenshot(app, shots, state)
        # Tooltips where their room changes most: small, start and large.
        if extra is not None and app.size_name in ("start", "minimum", "maximised"):
            extra(app, where)
        if leave is not None:
            leave(app)


# ---- window sizes ----------------------------------------------------------------

def settle(app, predicate, timeout=10):
    """Waits for the window's rectangle to meet `predicate` and stop changing."""
    last = None
    end = time.time() + timeout
    while time.time() < end:
        r = app.window_rect()
        if r and predicate(r) and r == last:
            time.sleep(0.5)
            return r
        last = r
        time.sleep(0.3)
    return app.window_rect()


def screen_size():
    m = re.search(r"dimensions:\s+(\d+)x(\d+)", subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout)
    return (int(m.group(1)), int(m.group(2)))


def wm_request(app, wm_state, what, predicate):
    # Asked again until the window manager has taken the window in hand.
    for _ in range(5):
        subprocess.run([wm_state, app.xid, what], timeout=10)
        r = settle(app, predicate, 4)
        if r and predicate(r):
            return r
    return app.window_rect()


class PrivateDisplay:
    """An X server without a window manager: nothing holds the window to its
    aspect ratio, as with a tiling window manager."""

    def __init__(self):
        first, last = 160, 199
        m = re.match(r"^(\d+)-(\d+)$", os.environ.get("OMBRIX_TEST_XVFB_DISPLAYS", ""))
        if m:
            first, last = int(m.group(1)), int(m.group(2))
        self.proc = None
        for n in range(last, first - 1, -1):
            if os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
                continue
            self.proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.display = f":{n}"
            env = dict(os.environ, DISPLAY=self.display)
            if at.wait_for(lambda: subprocess.run(["xdpyinfo"], capture_output=True, env=env).returncode == 0, 10):
                return
            self.stop()
        raise RuntimeError("no X server of its own could be started")

    def stop(self):
        if self.proc is not None:
            self.proc.terminate()
            self.proc.wait(5)
            self.proc = None


def main():
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("needs a display and a D-Bus session")
        return 1
    exe, drag_source, wm_state, shots = sys.argv[1:5]
    only = set(sys.argv[5].split(",")) if len(sys.argv) > 5 else None
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                    "--method", "org.a11y.Bus.GetAddress"], capture_output=True, timeout=20)
    shared_display = os.environ["DISPLAY"]
    sw, sh = screen_size()

    def start_size(app):
        return settle(app, lambda r: (r[2], r[3]) == at.START_SIZE)

    def minimum(app):
        app.resize((700, 450))
        return app.window_rect()

    def maximised(app):
        return wm_request(app, wm_state, "maximize", lambda r: r[2] == sw and r[3] < sh)

    def full_screen(app):
        return wm_request(app, wm_state, "fullscreen", lambda r: (r[2], r[3]) == (sw, sh))

    def tiled(app):
        # Where a tiling manager puts a tile: on the screen, from its corner.
        at.xdotool("windowmove", app.xid, "0", "0")
        app.resize((1234, 987))
        return app.window_rect()

    sizes = [("start", start_size, None), ("minimum", minimum, None), ("maximised", maximised, None),
             ("full screen", full_screen, None), ("tiled 1234x987", tiled, "private")]
    private = None
    try:
        for size_name, make, display in sizes:
            if only and size_name not in only:
                continue
            if display == "private":
                private = private or PrivateDisplay()
                os.environ["DISPLAY"] = private.display
            else:
                os.environ["DISPLAY"] = shared_display
            home = tempfile.mkdtemp(prefix="ombrix-sizes-")
            os.chmod(home, 0o700)
            os.makedirs(os.path.join(home, "files"))
            os.makedirs(os.path.join(home, "Documents"))
            for i, name in enumerate(FILES):
                at.write_png(os.path.join(home, "files", name), 40 + 10 * i, 30, (200, 40 + 30 * i, 40))
            app = at.App(exe, home, at.PINNED_TODAY)
            app.size_name = size_name
            app.drag_source = drag_source
            try:
                r = make(app)
                print(f"{size_name}: window {r}", flush=True)
                walk_states(app, shots)
            finally:
                app.stop()
                shutil.rmtree(home, ignore_errors=True)
    finally:
        os.environ["DISPLAY"] = shared_display
        if private is not None:
            private.stop()
    print(f"screenshots in {shots}")
    if at.failures:
        print(f"{len(at.failures)} failures")
        return 1
    print("every page fits the window at every size")
    return 0


if __name__ == "__main__":
    sys.exit(main())
