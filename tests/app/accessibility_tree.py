#!/usr/bin/python3
"""Starts the app with accessibility on and checks that the rail items and the
home page's buttons are in the AT-SPI tree under their visible labels."""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

EXPECTED = ["Ombrix", "Quick Calculator", "Forms", "YTD", "Mortgage", "Merge PDF", "Settings",
            "YTD Calculator", "Mortgage Repayer"]


def names(node, depth=0, out=None):
    out = [] if out is None else out
    if depth > 40:
        return out
    try:
        if node.name:
            out.append((node.name, node.getRoleName()))
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                names(child, depth + 1, out)
    except Exception:
        pass
    return out


def main():
    exe = sys.argv[1]
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("needs a display and a D-Bus session")
        return 1
    tmp = tempfile.mkdtemp()
    os.chmod(tmp, 0o700)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_RUNTIME_DIR=tmp,
               XDG_DATA_HOME=tmp, XDG_CONFIG_HOME=tmp)
    # Make sure the accessibility bus is up.
    try:
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                        "--method", "org.a11y.Bus.GetAddress"], capture_output=True, timeout=20)
    except (OSError, subprocess.SubprocessError):
        pass  # the registry below starts the bus on demand too
    proc = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL)
    try:
        found = []
        for _ in range(60):
            time.sleep(0.5)
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name and "ombrix" in app.name.lower():
                    found = names(app)
            labels = {n for n, _ in found}
            if all(e in labels for e in EXPECTED):
                break
        labels = {n for n, _ in found}
        missing = [e for e in EXPECTED if e not in labels]
        for n, r in sorted(set(found)):
            print(f"{r}: {n}")
        if missing:
            print("missing from the accessibility tree:", missing)
            return 1
        print("accessibility tree lists every rail item and home button")
        return 0
    finally:
        proc.terminate()
        proc.wait(5)


if __name__ == "__main__":
    sys.exit(main())
