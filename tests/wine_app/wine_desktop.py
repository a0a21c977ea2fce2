"""A private X desktop with Wine on it, for driving the Windows program from
outside: Xvfb + openbox of its own, one Wine prefix, screenshots, keys and
mouse through xdotool, the X clipboard through xclip. Windows are found and
measured through the test's own Win32 helper (wine_helper.exe), since no
accessibility tree reaches through Wine."""

import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib


def find_wine():
    for c in ("/usr/lib/wine/wine64", shutil.which("wine64") or "", shutil.which("wine") or ""):
        if c and os.access(c, os.X_OK):
            return c
    return None


class Desktop:
    def __init__(self, prefix, artefacts, helper, displays=range(150, 200)):
        self.prefix = prefix
        self.artefacts = artefacts
        self.helper = helper
        self.wine = find_wine()
        self.server = os.path.join(os.path.dirname(self.wine), "wineserver") if self.wine else None
        self.pids = []
        self.display = None
        self.displays = displays
        self.shots = 0
        os.makedirs(artefacts, exist_ok=True)

    # --- X server -------------------------------------------------------
    def start(self, screen="1920x1080x24"):
        for n in self.displays:
            if os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
                continue
            x = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", screen, "-nolisten", "tcp"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            display = f":{n}"
            for _ in range(100):
                if x.poll() is not None:
                    break
                if subprocess.run(["xdpyinfo"], env={**os.environ, "DISPLAY": display},
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                    self.display = display
                    break
                time.sleep(0.1)
            if self.display:
                self.pids.append(x.pid)
                break
            if x.poll() is None:
                x.kill()
        if not self.display:
            raise RuntimeError("no free X display")
        wm = subprocess.Popen(["openbox"], env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pids.append(wm.pid)
        time.sleep(0.5)

    def stop(self):
        if self.server and os.path.isdir(self.prefix):
            subprocess.run([self.server, "-k"], env=self.env(), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
        for pid in reversed(self.pids):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        self.pids = []

    def env(self, extra=None):
        e = dict(os.environ)
        e.update({"WINEPREFIX": self.prefix, "WINEDEBUG": "-all",
                  # No Mono or Gecko download prompts while the prefix is made.
                  "WINEDLLOVERRIDES": "mscoree=;mshtml=",
                  # Wine 8's HLSL compiler cannot build Qt's Direct3D shaders.
                  "QSG_RHI_BACKEND": "opengl"})
        if self.display:
            e["DISPLAY"] = self.display
        e.pop("WAYLAND_DISPLAY", None)
        if extra:
            e.update(extra)
        return e

    # --- Wine -----------------------------------------------------------
    def run(self, args, timeout=120, extra_env=None, check=False):
        # Output through files, not pipes: Wine's own services (started by
        # whichever program comes first) inherit them and would hold a pipe
        # open long after the program has ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            p = subprocess.run([self.wine] + list(args), env=self.env(extra_env), stdout=out, stderr=err,
                               stdin=subprocess.DEVNULL, timeout=timeout)
            out.seek(0)
            err.seek(0)
            text = out.read().decode("utf-8", "replace")
            errors = err.read().decode("utf-8", "replace")
        if check and p.returncode != 0:
            raise RuntimeError(f"{args[0]} ended with {p.returncode}: {text} {errors}")
        return p.returncode, text

    def spawn(self, args, stdout, stderr, extra_env=None):
        return subprocess.Popen([self.wine] + list(args), env=self.env(extra_env), stdout=stdout, stderr=stderr)

    def reg_add(self, key, name, value, kind="REG_SZ"):
        self.run(["reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f"], check=True)

    def reg_query(self, key, name):
        """The value's data, or None when it is absent."""
        rc, out = self.run(["reg", "query", key, "/v", name])
        if rc != 0:
            return None
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[0] == name and parts[1].startswith("REG_"):
                return parts[2] if len(parts) == 3 else ""
            # Names with spaces: "    Ombrix Toolbox    REG_SZ    data"
            if "REG_" in line and line.strip().startswith(name):
                rest = line.strip()[len(name):].split(None, 1)
                return rest[1] if len(rest) == 2 else ""
        return None

    def helper_run(self, *args, timeout=30):
        return self.run([self.helper] + list(args), timeout=timeout)

    def client(self, title):
        """(x, y, w, h, details) of the visible window `title`'s client area, or None."""
        rc, out = self.helper_run("client", title)
        parts = out.split()
        if rc != 0 or len(parts) < 4:
            return None
        return int(parts[0]), int(parts[1]), int(parts[2]), int(parts[3]), out.strip()

    def wait_client(self, title, pred=lambda c: True, timeout=30.0):
        end = time.time() + timeout
        c = None
        while time.time() < end:
            c = self.client(title)
            if c and pred(c):
                return c
            time.sleep(0.1)
        return c

    # --- X side ---------------------------------------------------------
    def x(self, *args, check=True):
        p = subprocess.run(list(args), env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if check and p.returncode != 0:
            raise RuntimeError(f"{args[0]} failed: {p.stderr.decode('utf-8', 'replace')}")
        return p.stdout

    def key(self, *keys):
        self.x("xdotool", "key", "--delay", "60", *keys)
        time.sleep(0.15)

    def type(self, text):
        self.x("xdotool", "type", "--delay", "40", text)
        time.sleep(0.2)

    def click(self, x, y, button=1):
        self.x("xdotool", "mousemove", str(int(round(x))), str(int(round(y))))
        time.sleep(0.1)
        self.x("xdotool", "click", str(button))
        time.sleep(0.3)

    def drag(self, x0, y0, x1, y1):
        self.x("xdotool", "mousemove", str(x0), str(y0), "mousedown", "1")
        steps = 8
        for i in range(1, steps + 1):
            self.x("xdotool", "mousemove", str(x0 + (x1 - x0) * i // steps), str(y0 + (y1 - y0) * i // steps))
            time.sleep(0.03)
        self.x("xdotool", "mouseup", "1")
        time.sleep(0.3)

    def focus_x_window(self, name):
        """Gives the X focus to the largest X window named `name`."""
        ids = self.x("xdotool", "search", "--name", f"^{name}$", check=False).decode().split()
        best, area = None, -1
        for w in ids:
            info = self.x("xwininfo", "-id", w, check=False).decode()
            try:
                wd = int(info.split("Width:")[1].split()[0])
                ht = int(info.split("Height:")[1].split()[0])
            except (IndexError, ValueError):
                continue
            if wd * ht > area:
                best, area = w, wd * ht
        if best:
            self.x("xdotool", "windowfocus", "--sync", best, check=False)
        return best

    def focused_name(self):
        return self.x("xdotool", "getwindowfocus", "getwindowname", check=False).decode().strip()

    def shot(self, name):
        self.shots += 1
        path = os.path.join(self.artefacts, f"{self.shots:02d}-{name}.png")
        self.x("import", "-window", "root", path)
        return path

    def screen(self):
        """The root window's pixels: (width, height, rgb bytes)."""
        return read_ppm(self.x("import", "-window", "root", "-depth", "8", "ppm:-"))

    def clipboard_targets(self):
        return self.x("xclip", "-selection", "clipboard", "-t", "TARGETS", "-o", check=False).decode().split()

    def clipboard_text(self):
        return self.x("xclip", "-selection", "clipboard", "-o", check=False).decode("utf-8", "replace")

    def clipboard_png(self):
        return self.x("xclip", "-selection", "clipboard", "-t", "image/png", "-o", check=False)

    def set_clipboard_text(self, text):
        p = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], env=self.env(), stdin=subprocess.PIPE)
        p.communicate(text.encode())


def read_ppm(data):
    # P6\n<w> <h>\n<max>\n<bytes>, whitespace as ImageMagick writes it.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not an 8-bit PPM")
    return int(fields[1]), int(fields[2]), data[pos:]


def pixel(img, x, y):
    w, _, rgb = img
    i = (y * w + x) * 3
    return rgb[i], rgb[i + 1], rgb[i + 2]


def read_png(data):
    """(width, height, rows of (r, g, b, a) tuples) of an 8-bit RGB/RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = ihdr
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"unsupported PNG (depth {depth}, colour type {colour}, interlace {interlace})")
    bpp = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        f = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        rows.append(bytes(line))
        prev = line
    out = []
    for line in rows:
        if bpp == 4:
            out.append([tuple(line[i:i + 4]) for i in range(0, stride, 4)])
        else:
            out.append([tuple(line[i:i + 3]) + (255,) for i in range(0, stride, 3)])
    return width, height, out
