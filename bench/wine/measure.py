#!/usr/bin/env python3
"""The Windows program under Wine, timed from outside on an X server of its
own: start-up (wine64 started -> the window's first painted frame on the X
screen) and F1 -> the overlay's first frame (the dimmed capture on the
screen), each as the median of several runs, the first capture after start
apart. The Linux figures of the same run come from bench/startup/measure.sh
and bench/screenshot_latency/measure.sh (bench/wine/measure.sh runs all three).

  bench/wine/measure.py --work DIR --helper wine_helper.exe [--starts 7] [--captures 10]

DIR holds a prefix with the MSI installed (tests/wine_app/wine_app.py prefix
makes one; the CTest wine_app_prefix leaves it in <build-win>/wine-app)."""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/wine_app"))
from wine_desktop import Desktop  # noqa: E402

TITLE = "Ombrix Toolbox"
EXE = r"C:\Program Files\Ombrix Toolbox\ombrix-toolbox.exe"


def pixel_at(d, x, y):
    out = d.x("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "rgb:-", check=False)
    return tuple(out[:3]) if len(out) >= 3 else None


def wait_pixel(d, x, y, pred, timeout):
    end = time.time() + timeout
    while time.time() < end:
        p = pixel_at(d, x, y)
        if p and pred(p):
            return time.time()
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--helper", required=True)
    ap.add_argument("--starts", type=int, default=7)
    ap.add_argument("--captures", type=int, default=10)
    a = ap.parse_args()
    work = os.path.abspath(a.work)
    d = Desktop(os.path.join(work, "prefix"), os.path.join(work, "bench-artefacts"), a.helper)
    env = {"HOME": os.path.join(work, "home")}
    d.start()
    try:
        d.helper_run("client", "-", timeout=120)
        starts, firsts, captures = [], [], []
        for i in range(a.starts):
            t0 = time.time()
            app = d.spawn([EXE], subprocess.DEVNULL, subprocess.DEVNULL, extra_env=env)
            # The window is centred on the 1920 x 1080 screen: its middle turns
            # from the root's black to the home page's light blue.
            t1 = wait_pixel(d, 960, 560, lambda p: min(p) > 150, 60)
            starts.append(t1 - t0 if t1 else float("nan"))
            time.sleep(1.5)
            c = d.client(TITLE)
            # F1 with the toolbox focused: the home page's light blue at a
            # spot of the screen outside any card dims.
            for k in range(a.captures if i == 0 else 1):
                d.focus_x_window(TITLE)
                c = d.client(TITLE)
                x, y = c[0] + 40 + 300, c[1] + 40
                before = pixel_at(d, x, y)
                t0 = time.time()
                d.x("xdotool", "key", "F1")
                t1 = wait_pixel(d, x, y, lambda p: sum(p) < sum(before) - 60, 10)
                (captures if k else firsts).append(t1 - t0 if t1 else float("nan"))
                time.sleep(0.8)
                d.focus_x_window(TITLE)
                d.x("xdotool", "key", "Escape")
                d.wait_client(TITLE, lambda c: c[2] == 900, timeout=10)
                time.sleep(0.8)
            app.terminate()
            app.wait(timeout=30)
            subprocess.run([d.server, "-w"], env=d.env(), timeout=60)
    finally:
        d.stop()

    def ms(v):
        return f"{v * 1000:.0f} ms"

    print("Wine (wine64 8, Xvfb 1920x1080 + openbox, QSG_RHI_BACKEND=opengl)")
    print(f"  start-up to first frame: median {ms(statistics.median(starts))} of {len(starts)} "
          f"({', '.join(ms(s) for s in starts)})")
    print(f"  F1 -> overlay, first capture after start: median {ms(statistics.median(firsts))} "
          f"({', '.join(ms(s) for s in firsts)})")
    if captures:
        print(f"  F1 -> overlay, later captures: median {ms(statistics.median(captures))} of {len(captures)} "
              f"({', '.join(ms(s) for s in captures)})")


if __name__ == "__main__":
    main()
