#!/usr/bin/env bash
# A day at the desk, compressed: the real program on an X server of its own
# (1920 x 1080, openbox), driven from outside with xdotool through capture
# cycles (half copied: F1, a drag, Enter; half cancelled: F1, Escape), page
# switches, quick-calculator dialogs and merges of a 50-page PDF with five
# JPEGs. Prints resident memory and open file descriptors at start, after the
# first capture, after the warm-up (the first 20 capture cycles with their
# share of the rest) and at the end; the latency of the first 20 captures
# beside the last 20 (key press to the overlay's first frame, by the latency
# probe); and a bare Qt Quick Material window's resident memory measured on the
# same server.
#
#   bench/soak/soak.sh [--captures 500] [--pages 200] [--dialogs 100] [--merges 20]
#                      [--display N] [--app PATH] [--heaptrack FILE] [--keep]
#
# --heaptrack FILE runs the program under heaptrack and stops it with SIGKILL
# at the end: `heaptrack_print -l` then lists what was alive at that moment,
# and `-d` against a shorter run shows what the extra cycles left behind.
# Quick look: --captures 60 --pages 20 --dialogs 10 --merges 2.
# Needs a build (ombrix-toolbox, latency_probe, bare_window, drag_source),
# Xvfb, openbox, xdotool, dbus-launch, ImageMagick's convert and python3.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

captures=500 pages=200 dialogs=100 merges=20 display=180 app=build/ombrix-toolbox heap="" keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --captures) captures=$2; shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    --dialogs) dialogs=$2; shift 2 ;;
    --merges) merges=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --app) app=$2; shift 2 ;;
    --heaptrack) heap=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
build=$(cd "$(dirname "$app")" && pwd)
app=$build/$(basename "$app")
probe=$build/bench/screenshot_latency/latency_probe
bare=$build/bench/soak/bare_window
dragger=$build/tests/app/drag_source
for f in "$app" "$probe" "$bare" "$dragger"; do
  [ -x "$f" ] || { echo "missing $f: build ombrix-toolbox latency_probe bare_window drag_source" >&2; exit 1; }
done
warm=20 tail=20
[ "$captures" -ge $((warm + tail)) ] || { echo "--captures must be at least $((warm + tail))" >&2; exit 2; }

. bench/private_desktop.sh

start_desktop "$display" 1920x1080x24

# Inputs of the merges: one 50-page PDF and five photos of 1600 x 1200.
mkdir -p "$work/files" "$work/out" "$work/run" "$work/data" "$work/config" "$work/tmp" "$work/home"
chmod 700 "$work/run"
/usr/bin/python3 bench/soak/make_fixtures.py "$work/files/statement.pdf" 50
inputs=("$work/files/statement.pdf")
for i in 1 2 3 4 5; do
  /usr/bin/convert -size 1600x1200 "gradient:#2040$((i * 15))-#e0c0$((i * 12))" -swirl $((i * 40)) \
    -quality 88 "$work/files/photo_$i.jpg"
  inputs+=("$work/files/photo_$i.jpg")
done

rss() { awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
# Resident memory by kind: the heap and other private pages, mapped files, shared memory.
kinds() { awk '/^RssAnon|^RssFile|^RssShmem/ {printf "%s %.1f  ", $1, $2 / 1024}' "/proc/$1/status"; }
fds() { ls "/proc/$1/fd" | wc -l; }
tmpfiles() { find "$work/tmp" -type f | wc -l; }

# ---- the yardstick -------------------------------------------------------
"$bare" >/dev/null 2>&1 &
bare_pid=$!
pids+=($bare_pid)
for _ in $(seq 100); do xdotool search --onlyvisible --name "^bare window$" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 3
bare_rss=$(rss $bare_pid)
kill $bare_pid; wait $bare_pid 2>/dev/null || true
echo "bare Qt Quick Material window: $bare_rss MB"

# ---- the program ---------------------------------------------------------
launch=("$app")
[ -n "$heap" ] && launch=(heaptrack -o "$heap" "$app")
XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" \
  HOME="$work/home" QT_QPA_PLATFORM=xcb "${launch[@]}" >"$work/app.log" 2>&1 &
pids+=($!)
win=""
for _ in $(seq 300); do
  win=$(xdotool search --onlyvisible --name "^Ombrix Toolbox$" 2>/dev/null | head -1) && [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "the program did not show its window" >&2; cat "$work/app.log" >&2; exit 1; }
pid=$(xdotool getwindowpid "$win")
sleep 3

declare -A at_rss at_fds at_tmp
mark() {
  # Idle: the program keeps the last capture's buffers for 10 s in case
  # another capture follows at once, then gives them back.
  sleep 12
  at_rss[$1]=$(rss "$pid"); at_fds[$1]=$(fds "$pid"); at_tmp[$1]=$(tmpfiles)
  printf '%-28s %8s MB %5s fds %4s temp files   (%s)\n' "$1" "${at_rss[$1]}" "${at_fds[$1]}" "${at_tmp[$1]}" "$(kinds "$pid")"
}

# Where the window is; the canvas is 1400 units wide, scaled to it.
geom() { # the client area in root coordinates (xdotool's own figure counts the frame in)
  read -r wx wy ww < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} END {print x, y, w}')
}
click_canvas() { # canvas x, y
  geom
  xdotool mousemove --sync $((wx + $1 * ww / 1400)) $((wy + $2 * ww / 1400)) click 1
}

# One capture cycle is closed by this script, copied and cancelled in turn.
cat >"$work/close.sh" <<'EOS'
#!/usr/bin/env bash
n=$(cat "$1")
echo $((n + 1)) >"$1"
if [ $((n % 2)) = 0 ]; then
  xdotool mousemove 300 300 mousedown 1; sleep 0.05
  xdotool mousemove 360 350; sleep 0.05
  xdotool mousemove 700 600; sleep 0.05
  xdotool mouseup 1; sleep 0.1
  xdotool key Return
else
  xdotool key Escape
fi
EOS
chmod +x "$work/close.sh"
echo 0 >"$work/cycles"
times="$work/latency.txt"
: >"$times"
captured=0
capture_cycles() { # how many
  [ "$1" -gt 0 ] || return 0
  "$probe" "$1" "xdotool key F1" "$work/close.sh $work/cycles" >"$work/probe.txt" 2>&1 ||
    { cat "$work/probe.txt" >&2; echo "capture cycles failed" >&2; exit 1; }
  awk '/^run/ {print $3}' "$work/probe.txt" >>"$times"
  captured=$((captured + $1))
}

# Rail items (canvas units): Forms, YTD, Mortgage at the top, Merge PDF at the bottom.
rail=("36 172" "36 238" "36 304" "36 792")
switched=0
page_switches() { # how many
  local i
  for ((i = 0; i < $1; i++)); do
    click_canvas ${rail[$((switched % 4))]}
    switched=$((switched + 1))
    sleep 0.3
  done
}

opened=0
calculator_dialogs() { # how many
  local i
  for ((i = 0; i < $1; i++)); do
    click_canvas 36 106 # the rail's calculator
    sleep 0.5
    xdotool key 7 plus 5 Return
    sleep 0.2
    xdotool key Escape
    sleep 0.4
    opened=$((opened + 1))
  done
}

merged=0
drop_inputs() { # drags the inputs from a window of their own onto the drop zone
  "$dragger" "${inputs[@]}" >"$work/drag.txt" 2>&1 &
  local helper=$! sw="" sx sy tx ty f
  for _ in $(seq 50); do grep -q ready "$work/drag.txt" 2>/dev/null && break; sleep 0.1; done
  for _ in $(seq 50); do sw=$(xdotool search --onlyvisible --pid $helper 2>/dev/null | head -1) && [ -n "$sw" ] && break; sleep 0.1; done
  read -r sx sy < <(xwininfo -id "$sw" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print x + int(w / 2), y + int(h / 2)}')
  geom
  # Inside the drop zone, clear of its button.
  tx=$((wx + 300 * ww / 1400)) ty=$((wy + 200 * ww / 1400))
  xdotool mousemove --sync $sx $sy mousedown 1
  for f in 2 10 30 60 90 100; do
    xdotool mousemove $((sx + (tx - sx) * f / 100)) $((sy + (ty - sy) * f / 100)); sleep 0.15
  done
  xdotool mousemove $((tx + 3)) $((ty + 3)); sleep 0.3
  xdotool mouseup 1
  for _ in $(seq 50); do grep -q dropped "$work/drag.txt" && break; sleep 0.1; done
  kill $helper 2>/dev/null || true
  wait $helper 2>/dev/null || true
}

merge_once() {
  local dialog="" attempt
  # A drop can miss on a busy machine: then "Finish" stays disabled; drop again.
  for attempt in 1 2 3; do
    click_canvas 36 238 # away and back: a fresh merge page with an empty list
    sleep 0.3
    click_canvas 36 792
    sleep 0.6
    drop_inputs
    sleep 0.5
    click_canvas 1190 64 # Finish
    for _ in $(seq 50); do
      dialog=$(xdotool search --onlyvisible --name "^Save merged PDF$" 2>/dev/null | head -1) && [ -n "$dialog" ] && break
      sleep 0.1
    done
    [ -n "$dialog" ] && break
  done
  [ -n "$dialog" ] || { echo "merge $((merged + 1)): no save dialog" >&2; exit 1; }
  # A folder of its own each time: no overwrite question, nothing for the
  # file-name box to complete.
  local dir="$work/out/m$merged"
  mkdir -p "$dir"
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 5 "$dir/merged.pdf"
  sleep 0.3
  xdotool key Return
  for _ in 1 2 3; do
    sleep 0.5
    xdotool search --onlyvisible --name "^Save merged PDF$" >/dev/null 2>&1 || break
    xdotool key Return
  done
  for _ in $(seq 600); do [ -f "$dir/merged.pdf" ] && break; sleep 0.1; done
  [ -f "$dir/merged.pdf" ] || { echo "merge $((merged + 1)): no output" >&2; exit 1; }
  sleep 1
  rm -rf "$dir"
  merged=$((merged + 1))
}
merges_n() { local i; for ((i = 0; i < $1; i++)); do merge_once; done; }

share() { echo $(($1 * warm / captures)); } # a part's share of the first 20 cycles

mark "started, home page"
capture_cycles 1
mark "after the first capture"
capture_cycles $((warm - 1))
wp=$(share "$pages") wd=$(share "$dialogs") wm=$(share "$merges")
[ "$merges" -gt 0 ] && [ "$wm" -lt 1 ] && wm=1
page_switches "$wp"; calculator_dialogs "$wd"; merges_n "$wm"
mark "after warm-up"

# The middle, in rounds of 10 capture cycles with their share of the rest.
middle=$((captures - warm - tail))
rounds=$(((middle + 9) / 10))
[ "$rounds" -ge 1 ] || rounds=1
for ((r = 1; r <= rounds; r++)); do
  capture_cycles $((middle * r / rounds - middle * (r - 1) / rounds))
  page_switches $(((pages - wp) * r / rounds - (pages - wp) * (r - 1) / rounds))
  calculator_dialogs $(((dialogs - wd) * r / rounds - (dialogs - wd) * (r - 1) / rounds))
  merges_n $(((merges - wm) * r / rounds - (merges - wm) * (r - 1) / rounds))
  [ $((r % 10)) = 0 ] && echo "  round $r/$rounds: $(rss "$pid") MB, $(fds "$pid") fds"
done
capture_cycles "$tail"
mark "at the end"

copies=$(grep -c "已复制选区图片到系统剪贴板" "$work/app.log" || true)
med() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
first=$(head -n $warm "$times" | med)
last=$(tail -n $tail "$times" | med)

echo
echo "captures $captured ($copies copied), page switches $switched, calculator dialogs $opened, merges $merged"
echo
echo "| moment | resident memory | open fds | temp files |"
echo "|---|---|---|---|"
for m in "started, home page" "after the first capture" "after warm-up" "at the end"; do
  echo "| $m | ${at_rss[$m]} MB | ${at_fds[$m]} | ${at_tmp[$m]} |"
done
echo "| bare Qt Quick Material window | $bare_rss MB | | |"
echo
awk -v a="${at_rss[after warm-up]}" -v b="${at_rss[at the end]}" -v f="${at_rss[after the first capture]}" -v w="$bare_rss" \
  'BEGIN {printf "growth after warm-up: %.1f MB; after the first capture: %.2f x the bare window\n", b - a, f / w}'
echo "capture latency, median: first $warm $first ms, last $tail $last ms"
# Under heaptrack the program is stopped where it stands, so that what its
# record calls leaked is what was alive at the end of the run.
if [ -n "$heap" ]; then kill -9 "$pid"; sleep 2; fi
