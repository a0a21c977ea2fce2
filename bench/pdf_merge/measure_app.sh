#!/usr/bin/env bash
# The merge as a person runs it, timed from outside on an X server of its own:
# the app freshly started, its merge page opened from the rail, the bench's
# inputs (a 300-page PDF, then 30 photos of 1600 x 1200) chosen in "Choose
# File", "Finish" pressed, a new name typed into "Save merged PDF", and the
# clock started as Enter accepts it; it stops when the merged file appears
# under its name (the app writes beside it and renames when complete). The I/O
# floor of the same inputs (reading them, writing as many bytes, fsync) is
# measured in the same run for comparison.
#
#   bench/pdf_merge/measure_app.sh [--display N] [--runs 5] [--set both|jpegs|pdf] [--app PATH]
#
# Needs a build (build/ombrix-toolbox, build/bench/pdf_merge/bench_pdf_merge),
# Xvfb, openbox, xdotool, xwininfo, dbus-launch and python3.
set -euo pipefail
cd "$(dirname "$0")/../.."

display=171 runs=5 set=both app=build/ombrix-toolbox
while [ $# -gt 0 ]; do
  case "$1" in
    --display) display=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --set) set=$2; shift 2 ;;
    --app) app=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
bench=build/bench/pdf_merge/bench_pdf_merge
[ -x "$app" ] && [ -x "$bench" ] || { echo "build ombrix-toolbox and bench_pdf_merge first" >&2; exit 1; }

. bench/private_desktop.sh

"$bench" --write-inputs "$work/in"
case "$set" in
  both) files=("statements.pdf" $(cd "$work/in" && ls photo_*.jpg)) ;;
  jpegs) files=($(cd "$work/in" && ls photo_*.jpg)) ;;
  pdf) files=("statements.pdf") ;;
  *) echo "unknown set $set" >&2; exit 2 ;;
esac

start_desktop "$display" 1920x1080x24

mkdir -p "$work/run" "$work/data" "$work/config" "$work/tmp" "$work/home" "$work/out"
chmod 700 "$work/run"
XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" \
  HOME="$work/home" QT_QPA_PLATFORM=xcb "$app" >"$work/app.log" 2>&1 &
pids+=($!)
win=""
for _ in $(seq 300); do
  win=$(xdotool search --onlyvisible --name "Ombrix Toolbox" 2>/dev/null | head -1) && [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "the app did not show its window" >&2; exit 1; }
sleep 2
# Window-relative clicks, from the window's place on the screen.
read -r wx wy < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
height=$(xwininfo -id "$win" | awk '/Height:/ {print $2}')
width=$(xwininfo -id "$win" | awk '/Width:/ {print $2}')
click() { xdotool mousemove "$((wx + $1))" "$((wy + $2))" click 1; }
waitfor() { # a window whose name matches, visible
  for _ in $(seq 100); do xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "no window \"$1\"" >&2; return 1
}
gone() {
  for _ in $(seq 100); do xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0; sleep 0.1; done
  return 1
}

click 22 $((height - 72)) # the rail's "Merge PDF"
sleep 1.5
# The drop zone's "CHOOSE FILES" sits in the middle of the page's column.
click $((width / 2 + 11)) 242
waitfor "Choose File"
sleep 0.5
xdotool type --delay 2 "$work/in"
xdotool key Return
sleep 0.8
names=""
for f in "${files[@]}"; do names+="\"$f\" "; done
xdotool type --delay 1 "$names"
xdotool key Return
gone "Choose File"
sleep 1
click 200 20 # an empty spot of the header: a click after a keyboard-accepted dialog may be lost
sleep 0.5

# The floor: every input read whole, as many bytes written to a new file and
# fsynced; best of five.
floor=$(cd "$work/in" && python3 - "$work/out/floor.bin" "${files[@]}" <<'EOF'
import os, sys, time
best = None
for _ in range(5):
    start = time.monotonic()
    total = 0
    for name in sys.argv[2:]:
        with open(name, "rb") as f:
            total += len(f.read())
    fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    chunk = b"x" * (1 << 20)
    left = total
    while left > 0:
        left -= os.write(fd, chunk[:min(left, len(chunk))])
    os.fsync(fd)
    os.close(fd)
    ms = (time.monotonic() - start) * 1000
    best = ms if best is None else min(best, ms)
print(round(best, 1))
EOF
)
echo "== Ombrix Toolbox, ${#files[@]} files ($set), Enter in \"Save merged PDF\" to the complete file"
times=()
for r in $(seq "$runs"); do
  out="$work/out/merged_$r.pdf"
  click $((width - 134)) 41 # "Finish", at the header's right end
  waitfor "Save merged PDF"
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 1 "$out"
  sync
  sleep 0.3
  ms=$(python3 - "$out" <<'EOF'
import os, subprocess, sys, time
out = sys.argv[1]
start = time.monotonic()
subprocess.run(["xdotool", "key", "Return"], check=True)
while not os.path.exists(out):
    if time.monotonic() - start > 120:
        print(-1)
        sys.exit(0)
    time.sleep(0.0005)
print(round((time.monotonic() - start) * 1000, 1))
EOF
)
  [ "$ms" != "-1" ] || { echo "run $r: no file (see $work/app.log)" >&2; tail -5 "$work/app.log" >&2; exit 1; }
  echo "run $r: $ms ms ($(stat -c %s "$out") bytes)"
  times+=("$ms")
  sleep 2 # the run's message bar; "Finish" is ready again
  click 200 20
  sleep 0.3
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "app: best %s ms, median %s ms\n", a[1], a[int((NR+1)/2)]}'
echo "I/O floor (same inputs, best of 5): $floor ms"
