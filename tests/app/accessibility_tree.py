#!/usr/bin/python3
"""Drives the real app as a screen reader or a test robot would: through the
AT-SPI tree and the X server only. For every page (one table below) it walks the
tree and checks each control: a name, a rectangle inside the window whose centre
the app's own hit test gives back to that control, the right enabled and checked
states and a readable value; visible figures must be readable as text. A sample
of controls on each page is clicked through xdotool at the reported centre and
near the reported far corner, and the expected effect is looked for in the tree.
The whole walk runs at the start window size and again at a larger window, so
the canvas scale is never 1.

The program is started on a fixed date (its test-only OMBRIX_TEST_TODAY), never
on the machine's: 29 December 2026 unless --today says otherwise. The YTD form is
filled with that date as the payslip's and weekly pay, so the "Pay Dates" grid is
as long as the financial year has run and scrolls; --only-ytd walks just the YTD
pages, for the runs on other dates.

usage: accessibility_tree.py <ombrix-toolbox> <drag_source> [--today YYYY-MM-DD] [--only-ytd]"""
import datetime
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import pyatspi

START_SIZE = (900, 580)
LARGE_SIZE = (1540, 990)
# Half-way through a financial year: half a year of weekly pays, more than the
# grid shows at once.
PINNED_TODAY = datetime.date(2026, 12, 29)

# Roles a user operates; each must carry a name and a true place.
CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "combo box", "text", "entry",
                 "password text", "spin button", "slider", "list item", "menu item", "check menu item",
                 "radio menu item", "page tab", "link", "switch"}
TEXT_ROLES = {"text", "entry", "password text"}
FIGURE_ROLES = {"label", "static", "heading"}
RAIL = ["Ombrix", "Quick Calculator", "Forms", "YTD", "Mortgage", "Merge PDF", "Settings"]
MONEY = re.compile(r"\$\s?-?[\d,]+\.\d\d")
DATE = re.compile(r"\d{2}[-/]\d{2}[-/]\d{4}")

failures = []


def fail(where, message):
    failures.append(f"{where}: {message}")
    print(f"FAIL {where}: {message}", flush=True)


# ---- the tree --------------------------------------------------------------

def states_of(node):
    try:
        return {pyatspi.stateToString(s) for s in node.getState().getStates()}
    except Exception:
        return set()


def role_of(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def extents(node):
    """(x, y, w, h) on the screen, or None when the node has no Component."""
    try:
        comp = node.queryComponent()
    except NotImplementedError:
        return None
    e = comp.getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def children(node):
    out = []
    try:
        for i in range(node.childCount):
            c = node.getChildAtIndex(i)
            if c is not None:
                out.append(c)
    except Exception:
        pass
    return out


def walk(node, depth=0):
    """Every node below `node` that is shown, depth first."""
    if depth > 60:
        return
    for c in children(node):
        if "showing" in states_of(c):
            yield c
            yield from walk(c, depth + 1)


def overlaps(a, b):
    return b is not None and a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def within(a, b, slack=1):
    """Rectangle a lies in b, give or take the rounding of a scaled canvas."""
    return (a[0] >= b[0] - slack and a[1] >= b[1] - slack and a[0] + a[2] <= b[0] + b[2] + slack
            and a[1] + a[3] <= b[1] + b[3] + slack)


def intersection(a, b):
    """The part of rectangle a inside b, or None when they do not meet."""
    if not overlaps(a, b):
        return None
    x, y = max(a[0], b[0]), max(a[1], b[1])
    return (x, y, min(a[0] + a[2], b[0] + b[2]) - x, min(a[1] + a[3], b[1] + b[3]) - y)


def clipping_list(node):
    """The list that scrolls `node`: a list item's list, also for a control
    inside a list item (a row's buttons); None for anything else."""
    row, holder = None, node
    for _ in range(8):
        if holder is None:
            return None
        if role_of(holder) == "list item":
            row = holder
        elif row is not None and role_of(holder) == "list":
            return holder
        try:
            holder = holder.parent
        except Exception:
            return None
    return None


def value_of(node):
    ifaces = node.get_interfaces()
    if "Text" in ifaces:
        return node.queryText().getText(0, -1)
    if "Value" in ifaces:
        return str(node.queryValue().currentValue)
    return node.description or ""


def is_inside(node, ancestor):
    while node is not None:
        if node == ancestor:
            return True
        try:
            node = node.parent
        except Exception:
            return False
    return False


class App:
    def __init__(self, exe, home, today):
        self.home = home
        self.today = today
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_RUNTIME_DIR=runtime, HOME=home,
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DOCUMENTS_DIR=os.path.join(home, "Documents"), OMBRIX_TEST_TODAY=today.isoformat())
        env.pop("QT_QPA_PLATFORMTHEME", None)
        self.env = env
        self.proc = subprocess.Popen([exe], env=env, cwd=os.path.join(home, "files"), stdout=subprocess.DEVNULL)
        self.app = None
        for _ in range(120):
            time.sleep(0.25)
            self.app = self.find()
            if self.app is not None and self.frame() is not None and self.named("Mortgage Repayer"):
                break
        if self.app is None:
            raise RuntimeError("the app never showed up in the accessibility tree")
        self.xid = wait_for(lambda: xdotool("search", "--onlyvisible", "--pid", str(self.proc.pid),
                                            "--name", "^Ombrix Toolbox$").split("\n")[0], 20)

    def find(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.proc.pid:
                    return app
            except Exception:
                pass
        return None

    def frame(self):
        for c in children(self.app):
            if role_of(c) in ("frame", "window", "dialog") and "showing" in states_of(c):
                return c
        return None

    def refresh(self):
        self.app.clear_cache()

    def window_rect(self):
        return extents(self.frame())

    def nodes(self, root=None):
        self.refresh()
        root = root or self.frame()
        return list(walk(root)) if root is not None else []

    def scope(self):
        """The topmost dialog or popup when one is open (what lies under it
        cannot be used), else the window."""
        top = None
        for n in self.nodes():
            if role_of(n) in ("dialog", "window"):
                top = n
        return top or self.frame()

    def named(self, name, roles=None):
        for n in self.nodes():
            if n.name == name and (roles is None or role_of(n) in roles):
                return n
        return None

    def wait_named(self, name, roles=None, timeout=8):
        return wait_for(lambda: self.named(name, roles), timeout)

    def gone(self, name, timeout=8):
        return wait_for(lambda: self.named(name) is None, timeout)

    def resize(self, size):
        xdotool("windowsize", self.xid, str(size[0]), str(size[1]))
        wait_for(lambda: (lambda r: r and abs(r[2] - size[0]) <= 2 and abs(r[3] - size[1]) <= 2)(self.window_rect()),
                 10)
        time.sleep(0.5)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def wait_for(predicate, timeout):
    end = time.time() + timeout
    while True:
        try:
            value = predicate()
        except Exception:
            value = None
        if value:
            return value
        if time.time() > end:
            return value
        time.sleep(0.2)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20).stdout.strip()


def click_at(x, y):
    xdotool("mousemove", "--sync", str(int(x)), str(int(y)))
    time.sleep(0.1)
    xdotool("click", "1")
    time.sleep(0.4)


def centre(r):
    return (r[0] + r[2] / 2.0, r[1] + r[3] / 2.0)


def far_point(r):
    # Well inside the reported rectangle but near its bottom-right corner: a
    # rectangle of the wrong size misses the control there.
    return (r[0] + r[2] * 0.85, r[1] + r[3] * 0.8)


def key(*keys):
    for k in keys:
        xdotool("key", "--clearmodifiers", k)
        time.sleep(0.15)


def type_text(text):
    xdotool("type", "--delay", "40", text)
    time.sleep(0.3)


# ---- the checks -------------------------------------------------------------

def check_page(app, page):
    """Walks the page and checks each control it shows."""
    where = f"{app.size_name} {page['name']}"
    xdotool("mousemove", "0", "0")  # no tooltip in the way
    time.sleep(0.6)
    win = app.window_rect()
    comp = app.frame().queryComponent()
    seen = {}
    controls = 0
    for node in app.nodes(app.scope()):
        role = role_of(node)
        st = states_of(node)
        name = node.name or ""
        if role in FIGURE_ROLES:
            if name:
                seen.setdefault(name, node)
            continue
        if role not in CONTROL_ROLES:
            continue
        controls += 1
        label = f"{where} {role} {name!r}"
        if not name.strip():
            fail(label, "has no name")
        seen.setdefault(name, node)
        r = extents(node)
        if r is None:
            fail(label, "has no place (no Component interface)")
            continue
        if r[2] <= 0 or r[3] <= 0:
            fail(label, f"has an empty rectangle {r}")
            continue
        holder = clipping_list(node)
        if holder is not None:
            # A row its list clips, and a button in that row, is seen only
            # through the list: its visible part is what must lie in the window
            # and answer the hit test.
            r = intersection(r, extents(holder))
            if r is None:
                continue  # scrolled out of its list
        if not within(r, win):
            fail(label, f"rectangle {r} is not inside the window {win}")
            continue
        cx, cy = centre(r)
        hit = comp.getAccessibleAtPoint(int(cx), int(cy), pyatspi.DESKTOP_COORDS)
        if hit is None or not is_inside(hit, node):
            fail(label, f"its centre {(int(cx), int(cy))} hits {role_of(hit) if hit else None} "
                        f"{hit.name if hit else ''!r} instead")
        if role in TEXT_ROLES and "Text" not in node.get_interfaces():
            fail(label, "a text box without its text")
        if role == "combo box" and not value_of(node):
            fail(label, "a drop-down without its current item")
        expected = page.get("enabled", {}).get(name)
        if expected is not None:
            enabled = "enabled" in st and "sensitive" in st
            if enabled != expected:
                fail(label, f"reported {'enabled' if enabled else 'disabled'}, "
                            f"expected {'enabled' if expected else 'disabled'}")
    for name in page.get("names", []):
        if name not in seen:
            fail(where, f"{name!r} is missing from the tree")
    for pattern in page.get("figures", []):
        if not any(re.search(pattern, n) for n in seen):
            fail(where, f"no figure matching {pattern!r} is readable")
    print(f"{where}: {controls} controls walked", flush=True)
    return seen


def click_sample(app, page, sample):
    """Clicks a control at its reported centre (and near its far corner) and
    looks for the expected effect."""
    name, roles, effect = sample
    where = f"{app.size_name} {page['name']} click {name!r}"
    for point_name, point in (("centre", centre), ("far corner", far_point)):
        node = app.named(name, roles)
        if node is None:
            fail(where, "control not found")
            return
        before = effect.get("before", lambda a, n: None)(app, node)
        xdotool("mousemove", "0", "0")
        r = extents(node)
        if r is None:
            fail(where, "no place to click")
            return
        click_at(*point(r))
        if not wait_for(lambda: effect["after"](app, before), 4):
            fail(where, f"a click at the reported {point_name} {tuple(int(v) for v in point(r))} of {r} "
                        f"had no effect")
        undo = effect.get("undo")
        if undo:
            undo(app)


# ---- effects -----------------------------------------------------------------

def opens(name, close=("Escape",)):
    return {"after": lambda app, _: app.named(name) is not None,
            "undo": lambda app: (key(*close), app.gone(name))}


def shows_page(marker, back=None):
    def undo(app):
        if back:
            back(app)
    return {"after": lambda app, _: app.named(marker) is not None, "undo": undo}


def gets_focus(name, roles=TEXT_ROLES):
    return {"after": lambda app, _: "focused" in states_of(app.named(name, roles) or app.frame()),
            "undo": lambda app: key("Tab")}


def toggles(name, roles=("check box", "toggle button", "switch")):
    return {"before": lambda app, node: "checked" in states_of(node),
            "after": lambda app, was: ("checked" in states_of(app.named(name, roles))) != was}


def input_grows():
    def value(app):
        n = app.named_input()
        return n.name if n is not None else ""
    return {"before": lambda app, node: value(app), "after": lambda app, was: value(app) != was}


# ---- the pages -------------------------------------------------------------

def press(app, name, roles=("push button",), pick=None):
    """Clicks a control at its reported centre; False when it is not there."""
    node = app.wait_named(name, roles) if pick is None else pick(app, name, roles)
    r = extents(node) if node is not None else None
    if r is None:
        return False
    click_at(*centre(r))
    return True


def largest(app, name, roles):
    found = [n for n in app.nodes() if n.name == name and role_of(n) in roles]
    return max(found, key=lambda n: (extents(n) or (0, 0, 0, 0))[2]) if found else None


def figures_text(app):
    return sorted(n.name for n in app.nodes() if role_of(n) in FIGURE_ROLES and n.name)


def text_changes():
    return {"before": lambda app, node: figures_text(app), "after": lambda app, was: figures_text(app) != was}


def list_order(app):
    return [n.name for n in app.nodes() if role_of(n) == "list item"]


def by_y(app, name):
    return sorted((n for n in app.nodes() if n.name == name), key=lambda n: extents(n)[1])


def enter_calculator(app):
    return press(app, "Quick Calculator", pick=largest) and app.wait_named("Backspace") is not None


def leave_dialog(app):
    key("Escape")
    app.gone("Backspace")


def enter_forms(app):
    return press(app, "Forms", pick=largest) and app.wait_named("OFFICE FORMS") is not None or \
        app.wait_named("PHD") is not None


def open_lender_panel(app):
    return press(app, "PHD") and wait_for(lambda: dialog_open(app), 8)


def close_lender_panel(app):
    key("Escape")
    wait_for(lambda: not dialog_open(app), 8)


def enter_rail(name, marker):
    def enter(app):
        return press(app, name, pick=smallest) and app.wait_named(marker) is not None
    return enter


def smallest(app, name, roles):
    found = [n for n in app.nodes() if n.name == name and role_of(n) in roles]
    return min(found, key=lambda n: (extents(n) or (0, 0, 9999, 0))[2]) if found else None


def fill_ytd(app):
    """Fills the form as a user would and runs it, so results and pay dates show:
    a drop-down's item is picked from its opened list, dates and sums are typed."""
    today = app.today.strftime("%d/%m/%Y")
    steps = [("Employment", "Full Time", None), ("Payslip Pay Date", None, today),
             ("Pay Frequency", "Weekly", None), ("YTD Gross Pay", None, "52000")]
    roles = ("combo box",) + tuple(TEXT_ROLES)
    for name, choice, text in steps:
        for _ in range(3):
            node = app.wait_named(name, roles)
            if node is None:
                fail("YTD", f"{name!r} not found")
                return False
            before = value_of(node)
            click_at(*centre(extents(node)))
            if choice:
                item = wait_for(lambda: next((n for n in app.nodes() if n.name == choice
                                              and role_of(n) not in ("combo box", "label")), None), 4)
                if item is None:
                    key("Escape")
                    continue
                click_at(*centre(extents(item)))
            else:
                key("ctrl+a")
                type_text(text)
            if wait_for(lambda: value_of(app.named(name, roles)) != before, 2):
                break
    if press(app, "Run") and wait_for(lambda: any(role_of(n) == "list item" for n in app.nodes()), 8):
        return True
    fail("YTD", "no pay dates after Run; the form reads " +
         ", ".join(f"{n.name}={value_of(n)!r}" for n in app.nodes() if role_of(n) in roles))
    return False


def financial_year_start(day):
    return datetime.date(day.year if day.month >= 7 else day.year - 1, 7, 1)


def pay_date_rows(today):
    """The grid's rows, latest first, for weekly pay with `today` as the payslip's
    date (a weekday, so no pay moves to a Friday)."""
    start = financial_year_start(today)
    pays = [today - datetime.timedelta(weeks=k) for k in range(60)]
    pays = [d for d in pays if d >= start]
    return [f"{len(pays) - i} {d:%d-%m-%Y}" for i, d in enumerate(pays)]


def pay_dates_list(app):
    return app.named("Pay Dates", ("list",))


def row_shown(app, name):
    """The row is in the tree and wholly inside its list."""
    grid, row = pay_dates_list(app), app.named(name, ("list item",))
    r, g = (extents(row) if row else None), (extents(grid) if grid else None)
    return r is not None and g is not None and within(r, g)


def check_year(app):
    """The form opened on the pinned date's financial year, and the grid starts
    at the payslip's own pay with the year's count."""
    where = f"{app.size_name} YTD (results) on {app.today}"
    start = financial_year_start(app.today).strftime("%d/%m/%Y")
    box = app.named("FY/New Employment Commencement Date", TEXT_ROLES)
    if box is None or value_of(box) != start:
        fail(where, f"the financial year box reads {value_of(box) if box else None!r}, expected {start!r}")
    first = pay_date_rows(app.today)[0]
    if not row_shown(app, first):
        fail(where, f"the first pay date {first!r} is not shown at the top of the grid ({list_order(app)[:4]})")


def scroll_pay_dates(app):
    """Scrolls the grid with the mouse wheel, as a user would, to its oldest pay."""
    last = pay_date_rows(app.today)[-1]
    grid = pay_dates_list(app)
    if grid is None:
        fail(f"{app.size_name} YTD", "no 'Pay Dates' list")
        return False
    xdotool("mousemove", "--sync", *(str(int(v)) for v in centre(extents(grid))))
    for _ in range(80):
        if row_shown(app, last):
            return True
        xdotool("click", "5")
        time.sleep(0.1)
    row = app.named(last, ("list item",))
    fail(f"{app.size_name} YTD (pay dates scrolled) on {app.today}",
         f"the oldest pay date {last!r} never scrolled wholly into the grid {extents(grid)} "
         f"(it is at {extents(row) if row else None}; rows {list_order(app)[-4:]})")
    return False


def walk_all(node, depth=0):
    """Every node below `node`, shown or not."""
    if depth > 60:
        return
    for c in children(node):
        yield c
        yield from walk_all(c, depth + 1)


def balloon_on(app):
    """Turns the balloon on. A screen reader met the balloon boxes while they were
    hidden and keeps what it learnt then: they must have a place all along."""
    app.refresh()
    everything = list(walk_all(app.frame()))
    hidden = [n for n in everything if n.name in ("Balloon %", "Balloon $") and role_of(n) in TEXT_ROLES]
    switch = [n for n in everything if n.name == "Balloon" and role_of(n) == "check box"]
    if len(hidden) != 2 or not switch:
        fail(f"{app.size_name} Mortgage", "the balloon boxes or the Balloon switch are missing from the tree")
        return False
    for n in hidden:
        n.get_interfaces()
    if "checked" not in states_of(switch[0]):
        click_at(*centre(extents(switch[0])))
    time.sleep(1.0)
    for n in hidden:
        if "Component" not in n.get_interfaces():
            fail(f"{app.size_name} Mortgage (balloon on) {n.name!r}", "has no place (no Component interface)")
    return app.wait_named("Balloon %") is not None


def dialog_open(app):
    return any(role_of(n) == "dialog" for n in app.nodes())


def choose_and_drop(app, chosen, dropped):
    """Chooses a file in the page's own file dialog, then drops more from
    outside, as a user would with a file manager."""
    if not choose_files(app, chosen):
        return False
    helper = subprocess.Popen([app.drag_source] + [os.path.join(app.home, "files", n) for n in dropped],
                              stdout=subprocess.PIPE, text=True, env=app.env)
    try:
        if helper.stdout.readline().strip() != "ready":
            fail("Merge PDF", "the drag source did not start")
            return False
        zone = app.named("Drop files here")
        tx, ty = centre(extents(zone))
        # Press in the middle of the drag source's window, wherever the window manager put it.
        wid = wait_for(lambda: xdotool("search", "--onlyvisible", "--pid", str(helper.pid)).split("\n")[0], 10)
        geometry = dict(re.findall(r"(\w+)=(\d+)", xdotool("getwindowgeometry", "--shell", wid)))
        sx, sy = int(geometry["X"]) + int(geometry["WIDTH"]) // 2, int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2
        xdotool("mousemove", "--sync", str(sx), str(sy))
        xdotool("mousedown", "1")
        for f in (0.02, 0.1, 0.3, 0.6, 0.9, 1.0):
            xdotool("mousemove", str(int(sx + (tx - sx) * f)), str(int(sy + (ty - sy) * f)))
            time.sleep(0.15)
        xdotool("mousemove", str(int(tx) + 3), str(int(ty) + 3))
        time.sleep(0.3)
        xdotool("mouseup", "1")
        if not wait_for(lambda: all(n in list_order(app) for n in chosen + dropped), 8):
            fail("Merge PDF", f"dropping {dropped} listed {list_order(app)}")
            return False
        return True
    finally:
        helper.terminate()
        helper.wait(5)


def file_dialog(app, title):
    """The desktop's file dialog (its own top-level window), when it shows."""
    app.refresh()
    for c in children(app.app):
        if c.name == title and "showing" in states_of(c):
            return c
    return None


def act(node):
    node.queryAction().doAction(0)


def fill_and_accept(dialog, text, accept_name):
    """Types into the dialog's file-name box and presses its accept button.
    This is set-up, not the checked page: the dialog is the toolkit's own."""
    entry = wait_for(lambda: next((n for n in walk(dialog) if role_of(n) == "text"
                                   and "editable" in states_of(n) and "showing" in states_of(n)), None), 8)
    button = wait_for(lambda: next((n for n in walk(dialog) if role_of(n) == "push button"
                                    and n.name == accept_name), None), 8)
    if entry is None or button is None:
        return False
    try:
        entry.queryEditableText().setTextContents(text)
    except Exception:
        r = extents(entry)
        click_at(*centre(r))
        key("ctrl+a")
        xdotool("type", "--delay", "20", text)
    time.sleep(0.3)
    act(button)
    return True


def choose_files(app, names):
    """Adds files through the app's file dialog, one per opening, as a user would."""
    for name in names:
        if not press(app, "CHOOSE FILES"):
            return False
        dialog = wait_for(lambda: file_dialog(app, "Choose File"), 10)
        if dialog is None:
            fail("Merge PDF", "the file dialog did not open")
            return False
        if not fill_and_accept(dialog, os.path.join(app.home, "files", name), "Open"):
            fail("Merge PDF", "the file dialog has no file-name box or Open button")
            return False
        if not wait_for(lambda: file_dialog(app, "Choose File") is None and name in list_order(app), 8):
            fail("Merge PDF", f"{name} was not added through the dialog")
            return False
    return True


def check_rows(app):
    where = f"{app.size_name} Merge PDF (files listed)"
    for name, disabled_at in (("Move up", 0), ("Move down", -1)):
        rows = by_y(app, name)
        if len(rows) < 3:
            fail(where, f"only {len(rows)} {name!r} buttons")
            continue
        for i, node in enumerate(rows):
            enabled = {"enabled", "sensitive"} <= states_of(node)
            expected = i != (disabled_at % len(rows))
            if enabled != expected:
                fail(where, f"{name!r} of row {i + 1} reported {'enabled' if enabled else 'disabled'}")


def save_merge(app):
    if not press(app, "Finish"):
        return False
    dialog = wait_for(lambda: file_dialog(app, "Save merged PDF"), 10)
    if dialog is None:
        return False
    target = os.path.join(app.home, "files", "Bundle.pdf")
    if not fill_and_accept(dialog, target, "Save"):
        return False
    if wait_for(lambda: app.named("Yes") or app.named("Dismiss"), 20) and app.named("Yes"):
        press(app, "Yes")  # the first round saved the same name already
    return app.wait_named("Dismiss", None, 20) is not None


def open_settings(app):
    return press(app, "Settings") and app.wait_named("Screenshot Hotkey", ("combo box",)) is not None


PAGES = [
    {"name": "Home", "names": RAIL + ["YTD Calculator", "Mortgage Repayer", "Lumaqi"]},
    {"name": "Quick Calculator", "enter": enter_calculator, "leave": leave_dialog,
     "names": ["Close", "Undo", "Backspace", "Fraction", "7", "="],
     "samples": [("7", ("push button",), text_changes()), ("Backspace", ("push button",), text_changes())]},
    {"name": "Forms", "enter": enter_forms, "names": ["PHD"]},
    {"name": "Forms (lender panel)", "enter": open_lender_panel, "leave": close_lender_panel,
     "names": ["Close"]},
    {"name": "YTD", "enter": enter_rail("YTD", "YTD Calculator"),
     "names": ["Clear", "Run", "Employment", "Payslip Pay Date", "Pay Frequency", "YTD Gross Pay", "Overtime"],
     "samples": [("Overtime", ("check box",), toggles("Overtime")),
                 ("YTD Gross Pay", TEXT_ROLES, gets_focus("YTD Gross Pay"))]},
    {"name": "YTD (results)", "enter": fill_ytd, "figures": [MONEY.pattern, DATE.pattern], "extra": check_year},
    # A year's weekly pays do not fit: rows cut by the grid's edges, at its end.
    {"name": "YTD (pay dates scrolled)", "enter": scroll_pay_dates, "figures": [DATE.pattern]},
    {"name": "Mortgage", "enter": enter_rail("Mortgage", "Mortgage Calculator"),
     "names": ["Loan Amount", "Interest Rate", "Loan Term", "Type", "Frequency", "Calculate", "Balloon"],
     "figures": [MONEY.pattern],
     "samples": [("Balloon", ("check box",), toggles("Balloon")), ("Loan Term", TEXT_ROLES, gets_focus("Loan Term"))]},
    {"name": "Mortgage (balloon on)", "enter": balloon_on, "names": ["Balloon %", "Balloon $"],
     "samples": [("Balloon %", TEXT_ROLES, gets_focus("Balloon %")), ("Balloon $", TEXT_ROLES, gets_focus("Balloon $"))]},
    {"name": "Merge PDF", "enter": enter_rail("Merge PDF", "Ombrix Merge"), "names": ["CHOOSE FILES", "Finish"],
     "enabled": {"Finish": False, "CHOOSE FILES": True}},
    {"name": "Merge PDF (files listed)", "enter": lambda app: choose_and_drop(app, ["alpha.png"], ["beta.png", "gamma.png"]),
     "enabled": {"Finish": True}, "extra": check_rows,
     "samples": [("Move down", None, {"before": lambda app, node: list_order(app),
                                      "after": lambda app, was: list_order(app) != was})]},
    {"name": "Merge PDF (saved)", "enter": save_merge, "names": ["Dismiss", "Open"],
     "samples": [("Dismiss", None, {"after": lambda app, _: app.named("Dismiss") is None,
                                    "undo": lambda app: save_merge(app)})]},
    {"name": "Settings menu", "enter": open_settings, "leave": lambda app: (key("Escape"), time.sleep(0.5)),
     "names": ["Screenshot Hotkey"]},
]


def run_pages(app, only_ytd):
    for page in PAGES:
        if only_ytd and not page["name"].startswith("YTD"):
            continue
        enter = page.get("enter")
        if enter is not None and not enter(app):
            fail(f"{app.size_name} {page['name']}", "could not get there through the tree")
            continue
        time.sleep(0.6)
        check_page(app, page)
        if page.get("extra"):
            page["extra"](app)
        for sample in page.get("samples", []):
            click_sample(app, page, sample)
        if page.get("leave"):
            page["leave"](app)


# ---- the keyboard ------------------------------------------------------------

def focused(app):
    for n in app.nodes():
        if "focused" in states_of(n) and role_of(n) in CONTROL_ROLES:
            return n
    return None


def tab_cycle(app, limit=45):
    """Presses Tab until the focus comes round again; the controls it visited."""
    visited = []
    for _ in range(limit):
        key("Tab")
        n = focused(app)
        if n is None:
            visited.append(None)
            continue
        entry = (n.name, extents(n))
        if entry in visited:
            break
        visited.append(entry)
    return visited


def tab_to(app, name, limit=45):
    for _ in range(limit):
        n = focused(app)
        if n is not None and n.name == name:
            return True
        key("Tab")
    return False


def check_tab_order(app, where, must_reach):
    visited = tab_cycle(app)
    names = [v[0] for v in visited if v is not None]
    print(f"{where}: Tab visits {names}", flush=True)
    if None in visited:
        fail(where, "Tab reached a place the tree cannot name")
    for name in RAIL + must_reach:
        if name not in names:
            fail(where, f"Tab never reaches {name!r} (visited {names})")
    # Visual order: of two controls one above the other, the upper comes first;
    # side by side, the left one first. The cycle is read from the rail's top.
    if "Ombrix" in names:
        start = next(i for i, v in enumerate(visited) if v is not None and v[0] == "Ombrix")
        visited = visited[start:] + visited[:start]
    page = [v for v in visited if v is not None and v[0] not in RAIL]
    rail = [v for v in visited if v is not None and v[0] in RAIL]
    for group in (page, rail):
        for i, (a_name, a) in enumerate(group):
            for b_name, b in group[i + 1:]:
                overlap_x = a[0] < b[0] + b[2] and b[0] < a[0] + a[2]
                overlap_y = a[1] < b[1] + b[3] and b[1] < a[1] + a[3]
                if (overlap_x and b[1] + b[3] <= a[1] + 2) or (overlap_y and not overlap_x and b[0] + b[2] <= a[0] + 2):
                    fail(where, f"Tab visits {a_name!r} before {b_name!r}, which comes first on screen")


def press_key_on(app, name, key_name, marker, where):
    if not tab_to(app, name):
        fail(where, f"Tab does not reach {name!r}")
        return False
    key(key_name)
    if marker and wait_for(lambda: app.named(marker), 8) is None:
        fail(where, f"{key_name} on {name!r} did not show {marker!r}")
        return False
    return True


# Page, what Tab must reach there, then the control pressed to go on, the key and what it shows.
KEYBOARD = [
    ("Home", ["YTD Calculator", "Mortgage Repayer"], "Quick Calculator", "Return", "Backspace"),
    ("Quick Calculator", None, None, None, None),
    ("Home", [], "Mortgage Repayer", "space", "Mortgage Calculator"),
    ("Mortgage", ["Balloon", "Loan Amount", "Interest Rate", "Loan Term", "Type", "Frequency", "Calculate",
                  "Copy repayment amount"], "YTD", "Return", "YTD Calculator"),
    ("YTD", ["Clear", "Run", "Employment", "Payslip Pay Date", "Pay Frequency", "YTD Gross Pay", "Overtime"],
     "Forms", "Return", "PHD"),
    ("Forms", ["PHD"], "PHD", "Return", None),
    ("Forms (lender panel)", None, None, None, None),
    ("Forms", [], "Merge PDF", "space", "CHOOSE FILES"),
    ("Merge PDF", ["CHOOSE FILES"], "Settings", "Return", "Screenshot Hotkey"),
]


def run_keyboard(app):
    for page, must_reach, control, key_name, marker in KEYBOARD:
        where = f"keyboard {page}"
        if page == "Quick Calculator":
            type_text("7*8")
            key("Return")
            if wait_for(lambda: any("56" in n for n in figures_text(app)), 6) is None:
                fail(where, "typing 7*8 and Enter did not show 56")
            key("Escape")
            if not app.gone("Backspace"):
                fail(where, "Escape did not close the calculator")
            continue
        if page == "Forms (lender panel)":
            if not wait_for(lambda: any(role_of(n) == "dialog" for n in app.nodes()), 8):
                fail(where, "Return on a lender tile did not open its panel")
                continue
            if press_key_on(app, "Close", "space", None, where):
                if not wait_for(lambda: not any(role_of(n) == "dialog" for n in app.nodes()), 8):
                    fail(where, "Space on the panel's Close did not close it")
            continue
        if must_reach:
            check_tab_order(app, where, must_reach)
        press_key_on(app, control, key_name, marker, where)
    key("Escape")


# ---- fixtures ------------------------------------------------------------------

def write_png(path, width, height, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    args = sys.argv[1:]
    only_ytd = "--only-ytd" in args
    args = [a for a in args if a != "--only-ytd"]
    today = PINNED_TODAY
    if "--today" in args:
        i = args.index("--today")
        today = datetime.date.fromisoformat(args[i + 1])
        del args[i:i + 2]
    if len(args) < 2:
        print(__doc__)
        return 2
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("needs a display and a D-Bus session")
        return 1
    exe = args[0]
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                    "--method", "org.a11y.Bus.GetAddress"], capture_output=True, timeout=20)
    sizes = (("start", START_SIZE), ("large", LARGE_SIZE)) + (() if only_ytd else (("keyboard", START_SIZE),))
    for size_name, size in sizes:
        home = tempfile.mkdtemp(prefix="ombrix-a11y-")
        os.chmod(home, 0o700)
        os.makedirs(os.path.join(home, "files"))
        os.makedirs(os.path.join(home, "Documents"))
        for i, (name, colour) in enumerate((("alpha.png", (200, 40, 40)), ("beta.png", (40, 160, 60)),
                                            ("gamma.png", (40, 60, 200)))):
            write_png(os.path.join(home, "files", name), 40 + 10 * i, 30, colour)
        app = App(exe, home, today)
        app.size_name = size_name
        app.drag_source = args[1]
        try:
            if size != START_SIZE:
                app.resize(size)
            if size_name == "keyboard":
                run_keyboard(app)
            else:
                run_pages(app, only_ytd)
        finally:
            app.stop()
            shutil.rmtree(home, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print("every page's controls report names, places, states and values")
    return 0


if __name__ == "__main__":
    sys.exit(main())
