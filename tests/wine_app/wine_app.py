#!/usr/bin/env python3
"""The Windows program under Wine, black-box: installed from its MSI into a
Wine prefix of its own, started from its Start-menu shortcut's target on an
X server of its own, and driven by mouse and keyboard at places computed from
the window's client area and the canvas scale.

  wine_app.py prefix --work DIR --msi FILE --helper EXE
      makes the prefix (once per MSI) and installs the MSI silently
  wine_app.py steps --work DIR --helper EXE [--only N,...]
      runs the steps against the installed program; a screenshot of each in
      DIR/artefacts; exit code 0 only when every check held

Exit 77 when Wine is not installed (CTest: skipped)."""

import argparse
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_desktop import Desktop, find_wine, pixel, read_png  # noqa: E402

TITLE = "Ombrix Toolbox"
CANVAS_W, CANVAS_H = 1400, 900
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
FORM_LINK = "https://files.ombrix.example/s/forms/Residential%20Interest%20Rate%20and%20Product%20Guide.pdf"
# Lines Qt and Wine print on every start under Wine; nothing of the program's.
KNOWN_NOISE = (
    "DpiAwareness::PerMonitorVersion2 is not supported",
    "Unable to open monitor interface",
    "Failed to enumerate ciphers",
    "EnableNonClientDpiScaling() failed",
    "IDXGISwapChain2 not available",
    "GnuTLS error",
)


class Checks:
    def __init__(self):
        self.failed = []
        self.step = ""

    def check(self, ok, what, detail=""):
        print(f"  {'ok  ' if ok else 'FAIL'} {what}{(' -- ' + str(detail)) if detail != '' else ''}", flush=True)
        if not ok:
            self.failed.append(f"step {self.step}: {what} {detail}")
        return ok


def pattern_rgb(x, y):
    # As wine_helper.exe paints it.
    return x & 255, y & 255, (3 * x + 5 * y) & 255


class Run:
    def __init__(self, args):
        self.work = os.path.abspath(args.work)
        self.home = os.path.join(self.work, "home")
        self.prefix = os.path.join(self.work, "prefix")
        self.art = os.path.join(self.work, "artefacts")
        os.makedirs(self.home, exist_ok=True)
        self.d = Desktop(self.prefix, self.art, args.helper)
        self.c = Checks()
        self.app = None
        self.notes = []
        self.captures = 0
        self.recorder_dir = os.path.join(self.work, "handler")
        self.opened = os.path.join(self.work, "opened.txt")

    # --- common -----------------------------------------------------------
    def env(self):
        # The prefix's user folders link to $HOME: a private one.
        return {"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
                "PATH": self.recorder_dir + os.pathsep + os.environ.get("PATH", "")}

    def user_dir(self):
        users = [u for u in glob.glob(os.path.join(self.prefix, "drive_c/users/*")) if not u.endswith("/Public")]
        return users[0] if users else None

    def unix_path(self, win):
        if len(win) > 2 and win[1] == ":" and win[0].upper() == "C":
            return os.path.join(self.prefix, "drive_c", win[3:].replace("\\", "/"))
        return None

    def client(self):
        return self.d.client(TITLE)

    def at(self, c, u, v):
        """The screen point of canvas units (u, v) in client area c."""
        s = c[2] / CANVAS_W
        return c[0] + u * s, c[1] + v * s

    # --- prefix -----------------------------------------------------------
    def make_prefix(self, msi):
        digest = hashlib.sha256(open(msi, "rb").read()).hexdigest()[:16]
        stamp = os.path.join(self.prefix, f".ombrix-installed-{digest}")
        if os.path.exists(stamp):
            print(f"prefix ready, {os.path.basename(msi)} installed: {self.prefix}")
            return 0
        self.d.start()
        try:
            t = time.time()
            if not os.path.exists(os.path.join(self.prefix, "system.reg")):
                rc, out = self.d.run(["wineboot", "--init"], timeout=300, extra_env=self.env())
                if rc != 0:
                    print("wineboot failed", out)
                    return 1
            # A crash prints a backtrace instead of waiting for a click.
            self.d.reg_add(r"HKCU\Software\Wine\WineDbg", "ShowCrashDialog", "0", "REG_DWORD")
            # Wine passes no QT_* variable from Unix: set it for every program here.
            self.d.reg_add(r"HKCU\Environment", "QT_FORCE_STDERR_LOGGING", "1")
            user = self.user_dir()
            docs = os.path.join(user, "Documents")
            if os.path.islink(docs):
                os.remove(docs)
            os.makedirs(docs, exist_ok=True)
            print(f"prefix made in {time.time() - t:.1f} s")
            t = time.time()
            rc, out = self.d.run(["msiexec", "/i", msi, "/qn"], timeout=600, extra_env=self.env())
            print(f"msiexec /i {os.path.basename(msi)} /qn: exit {rc} in {time.time() - t:.1f} s {out.strip()}")
            if rc != 0:
                return 1
            for old in glob.glob(os.path.join(self.prefix, ".ombrix-installed-*")):
                os.remove(old)
            open(stamp, "w").close()
            return 0
        finally:
            self.d.stop()

    # --- steps --------------------------------------------------------------
    def start_app(self, target, tag):
        out = open(os.path.join(self.work, f"app-{tag}.out"), "w")
        err = open(os.path.join(self.work, f"app-{tag}.err"), "w")
        t = time.time()
        p = self.d.spawn([target], out, err, extra_env=self.env())
        return p, t

    def steps(self, only):
        os.makedirs(self.recorder_dir, exist_ok=True)
        # The stand-in for the desktop's default handler: Wine's winebrowser
        # hands links to xdg-open, found first on PATH here. It records its
        # arguments, one per line, after their count.
        rec = os.path.join(self.recorder_dir, "xdg-open")
        with open(rec, "w") as f:
            f.write(f"#!/bin/sh\n{{ echo \"argc=$#\"; printf '%s\\n' \"$@\"; }} >> '{self.opened}'\n")
        os.chmod(rec, 0o755)
        if os.path.exists(self.opened):
            os.remove(self.opened)
        shutil.rmtree(self.art, ignore_errors=True)
        os.makedirs(self.art)
        self.d.start()
        try:
            # The first program of a fresh wineserver starts Wine's services.
            self.d.helper_run("client", "-", timeout=120)
            target = self.shortcut_target()
            if not target:
                return 1
            for n, step in ((1, self.step_window), (2, self.step_capture), (3, self.step_figures),
                            (4, self.step_merge), (5, self.step_login_and_link), (6, self.step_diagnostics),
                            (7, self.step_restart)):
                if only and n not in only:
                    continue
                if 1 < n < 7 and self.app is None:
                    self.app, _ = self.start_app(target, "main")
                    self.d.wait_client(TITLE, lambda c: c[2] == 900, timeout=60)
                    time.sleep(1.5)
                self.c.step = str(n)
                print(f"step {n}: {step.__doc__}", flush=True)
                try:
                    step(target) if n in (1, 7) else step()
                except Exception as e:  # a step that cannot go on fails; the next one runs
                    self.c.check(False, "step ran to its end", repr(e))
                    self.d.shot(f"step{n}-error")
        finally:
            if self.app and self.app.poll() is None:
                self.app.terminate()
            self.d.stop()
        print(f"screenshots: {self.art}")
        for n in self.notes:
            print("NOTE", n)
        if self.c.failed:
            print("FAILED:\n  " + "\n  ".join(self.c.failed))
            return 1
        print("all checks passed")
        return 0

    def shortcut_target(self):
        # The machine's Start menu; Wine 8's msiexec puts a per-machine
        # package's shortcut into the installing user's one instead.
        menus = [os.path.join(self.prefix, "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs")]
        menus += glob.glob(os.path.join(self.prefix, "drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"))
        links = [l for m in menus for l in glob.glob(os.path.join(m, "**/Ombrix Toolbox.lnk"), recursive=True)]
        if not self.c.check(len(links) == 1, "one Start-menu shortcut \"Ombrix Toolbox\"", links):
            return None
        print(f"  shortcut: {os.path.relpath(links[0], self.prefix)}")
        rc, target = self.d.helper_run("lnk", links[0])
        target = target.strip()
        print(f"  shortcut target: {target}")
        unix = self.unix_path(target)
        if not self.c.check(rc == 0 and target.lower().endswith("\\ombrix-toolbox.exe") and unix and os.path.isfile(unix),
                            "the shortcut points at the installed program", target):
            return None
        self.c.check("Program Files" in target, "installed under Program Files", target)
        return target

    def step_window(self, target):
        """window title, client area, canvas; a second start ends at once"""
        self.app, t0 = self.start_app(target, "main")
        c = self.d.wait_client(TITLE, timeout=60)
        if not self.c.check(c is not None, f"a window titled \"{TITLE}\" appears"):
            return
        print(f"  window after {time.time() - t0:.1f} s: {c[4]}")
        time.sleep(1.5)
        c = self.client()
        self.d.shot("window")
        self.c.check((c[2], c[3]) == (900, 580), "client area 900 x 580", f"{c[2]} x {c[3]}")
        self.c.check("caption+sizable" in c[4], "a framed, resizable window", c[4])
        s = c[2] / CANVAS_W
        self.c.check(CANVAS_H * s <= c[3] + 0.5, "the scaled canvas fits the client area",
                     f"canvas {CANVAS_W * s:.1f} x {CANVAS_H * s:.1f}")
        # The settings gear, the lowest item of the rail, is drawn whole: ink
        # in the rail's bottom rows, and plain rail colour below it.
        img = self.d.screen()
        bg = pixel(img, *map(int, self.at(c, 36, 700)))
        x0, x1 = int(self.at(c, 14, 0)[0]), int(self.at(c, 58, 0)[0])
        ink_rows = [y for y in range(int(self.at(c, 0, 800)[1]), c[1] + c[3])
                    if any(max(abs(a - b) for a, b in zip(pixel(img, x, y), bg)) > 40 for x in range(x0, x1))]
        self.c.check(bool(ink_rows), "the settings gear is drawn at the rail's foot")
        if ink_rows:
            self.c.check(ink_rows[-1] < c[1] + c[3] - 3, "the gear ends above the window's bottom edge",
                         f"last ink row {ink_rows[-1] - c[1]} of {c[3]}")
        # The Linux program's first page: home page, no rail item highlighted.
        t = time.time()
        second = self.d.spawn([target], open(os.path.join(self.work, "app-second.out"), "w"),
                              open(os.path.join(self.work, "app-second.err"), "w"), extra_env=self.env())
        try:
            rc = second.wait(timeout=30)
        except subprocess.TimeoutExpired:
            second.kill()
            rc = None
        self.c.check(rc == 0, "a second start ends with exit code 0", f"{rc} after {time.time() - t:.1f} s")
        self.c.check(time.time() - t < 10, "... at once", f"{time.time() - t:.1f} s")
        c2 = self.client()
        self.c.check(c2 and c2[:4] == c[:4], "the first window is left as it was", c2)

    def step_capture(self):
        """F1 in the toolbox, Escape; F1 over another program, drag, Enter: the pattern's pixels on the clipboard"""
        # F1 with the toolbox's own window focused, then Escape.
        c = self.client()
        self.d.click(*self.at(c, 700, 120))
        self.d.focus_x_window(TITLE)
        self.d.set_clipboard_text("kept")
        print("  X focus before F1:", self.d.focused_name())
        self.d.key("F1")
        full = self.d.wait_client(TITLE, lambda c: c[:4] == (0, 0, 1920, 1080), timeout=10)
        time.sleep(0.5)
        self.d.shot("overlay-from-toolbox")
        if self.d.focused_name() != TITLE:
            # The window's X counterpart is unmapped and mapped again on its
            # way to the overlay (the taskbar button goes); Wine then leaves
            # the X focus with the window manager. Given back as a click would.
            self.notes.append("F1 in the toolbox: the overlay came up without the X focus "
                              f"({self.d.focused_name()!r}); focused through xdotool")
            print("  NOTE", self.notes[-1])
            self.d.focus_x_window(TITLE)
        self.captures += 1
        self.c.check(full and full[:4] == (0, 0, 1920, 1080), "F1 in the toolbox: the overlay covers the display")
        self.d.key("Escape")
        back = self.d.wait_client(TITLE, lambda c: c[:4] == (80, 80, 900, 580), timeout=10)
        self.c.check(back and back[:4] == (80, 80, 900, 580), "Escape: the window is back", back and back[4])
        self.c.check(self.d.clipboard_text() == "kept", "Escape copies nothing", repr(self.d.clipboard_text()[:20]))
        time.sleep(0.5)
        self.d.shot("after-escape")
        time.sleep(0.5)
        px, py, pw, ph = 40, 40, 420, 320
        pat_out = os.path.join(self.work, "pattern.out")
        pat = self.d.spawn([self.d.helper, "pattern", str(px), str(py), str(pw), str(ph), "120"],
                           open(pat_out, "w"), subprocess.DEVNULL)
        try:
            for _ in range(300):
                if "ready" in open(pat_out).read():
                    break
                time.sleep(0.1)
            self.c.check("ready" in open(pat_out).read(), "the pattern program shows its window")
            time.sleep(0.5)
            self.c.check(self.d.focused_name() == "ombrix pattern", "the pattern program has the keyboard",
                         self.d.focused_name())
            img = self.d.screen()
            self.c.check(all(pixel(img, px + x, py + y) == pattern_rgb(x, y) for x, y in
                             ((0, 0), (1, 0), (0, 1), (200, 150), (pw - 1, ph - 1))),
                         "the pattern is on the screen as painted")
            self.d.x("xdotool", "mousemove", str(px + 10), str(py + 10))
            t = time.time()
            self.d.key("F1")
            full = self.d.wait_client(TITLE, lambda c: c[:4] == (0, 0, 1920, 1080), timeout=10)
            took = time.time() - t
            self.captures += 1
            time.sleep(0.5)
            self.d.shot("overlay-over-pattern")
            if not self.c.check(full and full[:4] == (0, 0, 1920, 1080), "F1 there: the overlay covers the display",
                                full and full[4]):
                return
            print(f"  overlay window after {took * 1000:.0f} ms (poll)")
            self.c.check("popup" in full[4], "the overlay has no frame", full[4])
            img = self.d.screen()
            # The overlay shows the captured display dimmed: the pattern darker.
            r, g, b = pixel(img, px + 200, py + 150)
            pr, pg, pb = pattern_rgb(200, 150)
            self.c.check(r + g + b < pr + pg + pb, "the capture is shown dimmed", (r, g, b))
            if self.d.focused_name() != TITLE:
                # Wine moves the X focus to its window only when its thread's
                # focus changes; the program hands it over afresh.
                self.c.check(False, "the overlay has the keyboard", self.d.focused_name())
                self.d.focus_x_window(TITLE)
            else:
                self.c.check(True, "the overlay has the keyboard")
            x0, y0, x1, y1 = px + 50, py + 40, px + 350, py + 240
            self.d.drag(x0, y0, x1, y1)
            self.d.shot("selection")
            self.d.set_clipboard_text("before")
            self.d.key("Return")
            back = self.d.wait_client(TITLE, lambda c: c[:4] == (80, 80, 900, 580), timeout=10)
            self.c.check(back and back[:4] == (80, 80, 900, 580), "Enter: a 900 x 580 window at (80, 80) again",
                         back and back[4])
            time.sleep(1.0)
            self.d.shot("after-copy")
            targets = self.d.clipboard_targets()
            self.c.check("image/png" in targets, "the clipboard offers image/png", targets[:6])
            data = self.d.clipboard_png()
            open(os.path.join(self.art, "clipboard.png"), "wb").write(data)
            try:
                w, h, rows = read_png(data)
            except Exception as e:
                self.c.check(False, "the clipboard holds a PNG", repr(e))
                return
            self.c.check((w, h) == (x1 - x0, y1 - y0), "the picture is the selection's size",
                         f"{w} x {h}, selection {x1 - x0} x {y1 - y0}")
            ox, oy = x0 - px, y0 - py
            bad = sum(1 for y in range(min(h, y1 - y0)) for x in range(min(w, x1 - x0))
                      if rows[y][x] != pattern_rgb(ox + x, oy + y) + (255,))
            self.c.check(bad == 0, "every pixel is the pattern's", f"{bad} of {w * h} differ")
        finally:
            if pat.poll() is None:
                pat.terminate()
    def step_figures(self):
        """the mortgage figure and the calculator's exact result, read from the clipboard after Copy"""
        c = self.client()
        self.d.click(*self.at(c, 36, 303))  # rail: Mortgage
        time.sleep(1.0)
        for (u, v), text in (((451, 215), "500000"), ((280, 322), "5.5"), ((622, 322), "25")):
            self.d.click(*self.at(c, u, v))
            self.d.key("ctrl+a")
            self.d.type(text)
        self.d.click(*self.at(c, 454, 509))  # Calculate
        time.sleep(0.5)
        self.d.set_clipboard_text("before")
        self.d.click(*self.at(c, 1311, 184))  # copy icon
        time.sleep(0.5)
        self.d.shot("mortgage")
        # 500,000 at 5.5 % over 25 years, monthly: P r / (1 - (1 + r)^-n).
        r, n = 0.055 / 12, 300
        want = f"{500000 * r / (1 - (1 + r) ** -n):.2f}"
        got = self.d.clipboard_text()
        self.c.check(got == want == "3070.44", "the monthly repayment copied", f"{got!r}, formula {want}")

        self.d.click(*self.at(c, 36, 104))  # rail: Quick Calculator
        time.sleep(1.0)
        # Copy by keyboard (Ctrl+C, as the copy button does): the whole step
        # stays on the keys, wherever the dialog's scale puts its button.
        for expr, want in (("0.1+0.2", "0.3"), ("2/3+1/6*5", "1.5"), ("1/3+1/6", "0.5")):
            self.d.type(expr)
            self.d.key("Return")
            time.sleep(0.4)
            self.d.set_clipboard_text("before")
            self.d.key("ctrl+c")
            time.sleep(0.4)
            got = self.d.clipboard_text()
            self.c.check(got == want, f"{expr} = {want}, copied", repr(got))
        self.d.shot("calculator")
        self.d.key("Escape")
        time.sleep(0.5)

    def open_dialog(self, button, title):
        """Clicks `button` and waits for Wine's file dialog `title`. About one
        dialog in seventy never shows under Wine (its owner disabled, nothing
        mapped): Escape ends that one and the click is made once more, with a
        note."""
        for attempt in range(2):
            self.d.click(*button)
            dlg = self.d.wait_client(title, timeout=15)
            if dlg is not None:
                return dlg
            self.notes.append(f"Wine's dialog \"{title}\" did not show ({self.window_state()}); Escape, once more")
            self.d.shot("dialog-missing")
            self.d.key("Escape")
            time.sleep(2.0)
        return None

    def merge_files(self, c, names, out_win):
        """Adds `names` from Documents\\in through the open dialog and saves to `out_win`."""
        self.d.click(*self.at(c, 36, 303))  # another page first: the merge page starts empty
        time.sleep(0.5)
        self.d.click(*self.at(c, 36, 790))  # rail: Merge PDF
        time.sleep(1.0)
        dlg = self.open_dialog(self.at(c, 723, 376), "Choose File")  # CHOOSE FILES
        if not self.c.check(dlg is not None, "the open dialog appears", self.window_state()):
            return False
        time.sleep(0.5)
        self.d.type(self.docs_win + r"\in")
        self.d.key("Return")
        time.sleep(1.0)
        self.d.type(" ".join(f'"{n}"' for n in names))
        self.d.shot("open-dialog")
        self.d.key("Return")
        time.sleep(1.5)
        self.d.shot("file-list")
        dlg = self.open_dialog(self.at(c, 1190, 62), "Save merged PDF")  # Finish
        if not self.c.check(dlg is not None, "the save dialog appears", self.window_state()):
            return False
        time.sleep(0.5)
        # Wine's file-name box takes no Ctrl+A: clear it from the end.
        self.d.key("End", "shift+Home", "BackSpace")
        self.d.type(out_win)
        self.d.shot("save-dialog")
        self.d.key("Return")
        return True

    def step_merge(self):
        """a PDF and a JPEG merged into Documents; a .docx fails with "Merge failed" and writes nothing"""
        user = self.user_dir()
        docs = os.path.join(user, "Documents")
        self.docs_win = "C:\\users\\" + os.path.basename(user) + "\\Documents"
        inp = os.path.join(docs, "in")
        os.makedirs(inp, exist_ok=True)
        make_fixtures(inp)
        for f in glob.glob(os.path.join(docs, "*.pdf")):
            os.remove(f)
        c = self.client()
        out = os.path.join(docs, "merged.pdf")
        if self.merge_files(c, ["letter.pdf", "photo.jpg"], self.docs_win + r"\merged.pdf"):
            for _ in range(100):
                if os.path.exists(out):
                    break
                time.sleep(0.1)
            time.sleep(1.0)
            self.d.shot("merged")
            if self.c.check(os.path.exists(out), "merged.pdf is written under Documents"):
                chk = subprocess.run(["qpdf", "--check", out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                self.c.check(chk.returncode == 0, "qpdf --check passes", chk.stdout.decode()[-200:].strip())
                pages = subprocess.run(["qpdf", "--show-npages", out], stdout=subprocess.PIPE).stdout.decode().strip()
                self.c.check(pages == "2", "two pages", pages)
        before = sorted(os.listdir(docs))
        if self.merge_files(c, ["letter.pdf", "notes.docx"], self.docs_win + r"\withword.pdf"):
            # The failure dialog: white in the window's middle over a dimmed page.
            shown = False
            t = time.time()
            while time.time() - t < 120 and not shown:
                time.sleep(0.5)
                img = self.d.screen()
                # Below the dialog's text, above its button: plain white.
                cx, cy = c[0] + c[2] // 2, c[1] + c[3] // 2 + 58
                blank = all(pixel(img, x, cy) == (255, 255, 255) for x in range(cx - 150, cx + 100, 5))
                page = pixel(img, c[0] + c[2] - 30, c[1] + c[3] - 30)
                shown = blank and max(page) < 200
            self.d.shot("merge-failed")
            self.c.check(shown, "a dialog over the dimmed window", f"after {time.time() - t:.1f} s")
            print("  (look at the screenshot: \"Merge failed\", naming the Word conversion of notes.docx)")
            self.c.check(not os.path.exists(os.path.join(docs, "withword.pdf")), "withword.pdf is not written")
            self.c.check(sorted(os.listdir(docs)) == before, "nothing else appears in Documents",
                         sorted(set(os.listdir(docs)) - set(before)))
            self.d.key("Return")
            time.sleep(0.5)

    def step_login_and_link(self):
        """"Start at login" on and off in the registry; a Forms link reaches the stand-in handler"""
        c = self.client()
        gear = self.at(c, 36, 858)
        switch = (gear[0] + 65, gear[1] - 40)
        # A run before this one may have left it on.
        self.d.run(["reg", "delete", RUN_KEY, "/v", TITLE, "/f"])
        self.c.check(self.d.reg_query(RUN_KEY, TITLE) is None, "no Run value at first")
        def menu_open():
            # The menu's dark navy, above its hotkey list.
            return max(pixel(self.d.screen(), int(gear[0] + 200), int(gear[1] - 160))) < 90

        for on in (True, False):
            for _ in range(3):
                self.d.click(*gear)
                time.sleep(0.8)
                if menu_open():
                    break
            self.c.check(menu_open(), "the settings menu opens")
            self.d.click(*switch)
            time.sleep(0.8)
            self.d.shot("login-" + ("on" if on else "off"))
            value = self.d.reg_query(RUN_KEY, TITLE)
            if on:
                self.c.check(value is not None and value.lower().endswith("\\ombrix-toolbox.exe\"")
                             and value.startswith('"'), "on: Run value is the quoted program path", value)
            else:
                self.c.check(value is None, "off: the Run value is gone", value)
            self.d.key("Escape")
            time.sleep(0.5)
        self.d.click(*self.at(c, 36, 171))  # rail: Forms
        time.sleep(1.0)
        self.d.click(*self.at(c, 205, 246))  # "Interest Rate & Product Guide"
        for _ in range(150):
            if os.path.exists(self.opened):
                break
            time.sleep(0.1)
        time.sleep(0.5)
        self.d.shot("forms")
        got = open(self.opened).read().splitlines() if os.path.exists(self.opened) else []
        self.c.check(got == ["argc=1", FORM_LINK], "the handler got the link, unchanged, as one argument", got)

    def window_state(self):
        c = self.d.client(TITLE)
        return c[4] if c else "no window"

    def close_by_keyboard(self, what):
        """Alt+F4 on the toolbox, as a user closes it: the process must end, with code 0."""
        c = self.client()
        if c:
            self.d.click(*self.at(c, 700, 24))  # the page's header: the focus, no control
        self.d.key("alt+F4")
        try:
            rc = self.app.wait(timeout=15)
        except subprocess.TimeoutExpired:
            rc = None
        self.c.check(rc == 0, f"{what}: closing the window ends the program, code 0",
                     "still running 15 s later" if rc is None else rc)
        if rc is None:
            self.app.terminate()
            self.app.wait(timeout=30)

    def step_diagnostics(self):
        """diagnostic lines: the update check's failure and nothing else; closing ends the program"""
        if self.app and self.app.poll() is None:
            self.close_by_keyboard("the first run")
        lines = open(os.path.join(self.work, "app-main.out"), encoding="utf-8", errors="replace").read().splitlines()
        print("  diagnostic lines:", lines)
        update = [l for l in lines if l.startswith("更新检查失败: ")]
        self.c.check(len(update) == 1 and lines[0] == update[0], "first, one line: the update check failed "
                     "(no feed reachable)", update)
        # The capture's own lines, as every capture writes them.
        capture = ("ScreenshotOverlay initState started", "MOSAIC TILE load function started", "MOSAIC TILE bytes: ",
                   "MOSAIC TILE export size: ", "MOSAIC TILE ui size: ", "MOSAIC TILE loaded successfully",
                   "操作：已复制选区图片到系统剪贴板")
        other = [l for l in lines[1:] if not l.startswith(capture)]
        self.c.check(not other, "no other diagnostic line", other)
        if self.captures:
            # One overlay per capture: a Loader that kept the last capture's
            # properties built the next one twice.
            starts = lines.count("ScreenshotOverlay initState started")
            self.c.check(starts == self.captures, "one overlay per capture", f"{starts} for {self.captures} captures")
        second = open(os.path.join(self.work, "app-second.out"), encoding="utf-8", errors="replace").read().splitlines()
        self.c.check(len(second) == 1 and second[0].startswith("已有 Ombrix Toolbox 正在运行: "),
                     "the second start: one line, another copy runs", second)
        err = open(os.path.join(self.work, "app-main.err"), encoding="utf-8", errors="replace").read().splitlines()
        unexpected = [l for l in err if l.strip() and not any(n in l for n in KNOWN_NOISE)]
        self.c.check(not unexpected, "no other message from Qt or the program", unexpected)

    def step_restart(self, target):
        """the program starts again once closed (its lock went with it) and closes again"""
        self.app, _ = self.start_app(target, "again")
        c = self.d.wait_client(TITLE, lambda c: c[2] == 900, timeout=60)
        if not self.c.check(c is not None, "a new start shows the window"):
            return
        time.sleep(1.5)
        self.d.shot("started-again")
        self.close_by_keyboard("the second run")
        lines = open(os.path.join(self.work, "app-again.out"), encoding="utf-8", errors="replace").read().splitlines()
        self.c.check(not any(l.startswith("已有 Ombrix Toolbox 正在运行") for l in lines),
                     "... as the one copy running", lines)


def make_fixtures(folder):
    """A one-page PDF, a JPEG and a .docx (no Word under Wine to convert it)."""
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>"]
    content = b"0 0.5 0 rg 100 500 300 200 re f"
    objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    out, offsets = b"%PDF-1.4\n", []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    open(os.path.join(folder, "letter.pdf"), "wb").write(out)
    subprocess.run(["convert", "-size", "320x240", "xc:orange", "-fill", "navy", "-draw", "rectangle 40,40 200,160",
                    os.path.join(folder, "photo.jpg")], check=True)
    open(os.path.join(folder, "notes.docx"), "wb").write(b"PK\x03\x04 a Word document in name only")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mode", choices=["prefix", "steps"])
    ap.add_argument("--work", required=True)
    ap.add_argument("--helper", required=True)
    ap.add_argument("--msi")
    ap.add_argument("--only", default="")
    args = ap.parse_args()
    if not find_wine():
        print("Wine is not installed (wine64): skipped")
        return 77
    for tool in ("Xvfb", "openbox", "xdotool", "xclip", "import", "xdpyinfo", "xwininfo", "qpdf"):
        if not shutil.which(tool):
            print(f"missing {tool}")
            return 1
    run = Run(args)
    if args.mode == "prefix":
        msis = sorted(glob.glob(args.msi)) if args.msi else []
        if not msis:
            print(f"no MSI at {args.msi}: build it with scripts/build-windows.sh")
            return 1
        return run.make_prefix(msis[-1])
    only = {int(n) for n in args.only.split(",") if n}
    return run.steps(only)


if __name__ == "__main__":
    sys.exit(main())
