#!/usr/bin/env bash
# check_kestrun_upgrade_interrupt.sh SOURCE_DIR BUILD_DIR
#
# A Ctrl+C in the demo during a board firmware upgrade: tools/run-demo.sh
# runs the settings program on a virtual display (Xvfb) with the
# binary-packet board (DEMO_MODEL=Dovelan) on a simulated receiver that
# takes firmware upgrades at the port's pace (DEMO_SIM_ARGS=--firmware-board,
# 9600 baud of the demo settings: about half a second a chunk). The check
# works the program as a user does (xdotool): "I/O", "Command",
# "Upgrade board firmware", the image's path, "OK". Once the simulator's
# record shows the transfer under way, the whole process group gets SIGINT
# twice, 0.5 s apart, as from Ctrl+C in the terminal. Then:
#   - run-demo ends with status 0 within 60 s;
#   - the simulator's record holds the whole image, every chunk in order up
#     to the closing empty one: the simulated board outlived the program;
#   - the program log says that the exit cut the upgrade short, after the
#     whole image ("unconfirmed", 100%).
# Settings and profiles of a developer's own in the program folder are put
# back afterwards. Skipped (77) where the program is not built or Xvfb or
# xdotool is missing (tools/install-deps.sh installs them), and in a
# ThreadSanitizer build.
set -uo pipefail
kept_files="Appconfig.xml Config.xml Device.dat Receiver.dat Device.xml OutputCommand.xml log.txt"
source "$(dirname "$0")/kestrun_check_support.sh"
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
# The X libraries under Qt's X platform plugin are not built with
# ThreadSanitizer, which then reports their own locking as ours; the
# program's threads are checked on the offscreen platform instead.
if ldd "$bin/kestrun" 2>/dev/null | grep -q libtsan; then
  echo "skipped: a ThreadSanitizer build cannot watch the program on an X display"
  exit 77
fi

display_pid=
demo=
stop_all() {
  if [ -n "$demo" ]; then
    kill -TERM -- "-$demo" 2>/dev/null
    for _ in $(seq 100); do kill -0 -- "-$demo" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$demo" 2>/dev/null
    wait "$demo" 2>/dev/null
    demo=
  fi
  if [ -n "$display_pid" ]; then kill -TERM "$display_pid" 2>/dev/null; wait "$display_pid" 2>/dev/null; fi
  display_pid=
  restore
}
trap stop_all EXIT

# A virtual display of the check's own (the first free number).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
display_pid=$!
for _ in $(seq 100); do
  if [ -s "$work/display" ] || ! kill -0 "$display_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ ! -s "$work/display" ]; then echo "FAIL: Xvfb did not start"; cat "$work/xvfb.err"; exit 1; fi
export DISPLAY=:$(head -n 1 "$work/display")
export QT_QPA_PLATFORM=xcb
# A sanitizer build's leak check: the D-Bus library under Qt's X platform
# keeps a buffer to the end (tools/lsan-system.supp).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$source_dir/tools/lsan-system.supp"
# English texts: the windows and the command list are found by their names.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LC_MESSAGES LANGUAGE

record=$work/rxsim.out
image=$work/board.timg
head -c 8192 /dev/urandom >"$image"

# The run-demo script in a process group of its own, with the signals a
# terminal gives a script in the foreground (its background jobs, the
# simulator and the program, start with SIGINT ignored).
DEMO_PROGRAM=kestrun DEMO_MODEL=Dovelan DEMO_SIM_ARGS=--firmware-board DEMO_SIM_OUTPUT=$record \
  setsid env --default-signal=INT,TERM,HUP bash "$source_dir/tools/run-demo.sh" "$2" >"$work/demo.out" 2>&1 &
demo=$!

fail() {
  echo "FAIL: $1"
  if [ -n "$DISPLAY" ]; then xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | sed 's/^/window: /'; fi
  cat "$work/demo.out"
  exit 1
}

# The visible window named exactly $1 (the program's class when $1 is empty:
# the main window has no caption), waiting up to $2 tenths of a second.
window_named() {
  local id
  for _ in $(seq "$2"); do
    if [ -n "$1" ]; then
      id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    else
      id=$(xdotool search --onlyvisible --class '^kestrun$' 2>/dev/null | head -n 1)
    fi
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    if ! kill -0 "$demo" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  return 1
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

main=$(window_named '' 600) || fail "the main window did not open"
# "I/O" is usable once the receiver tracks: pressed until its screen opens.
io=
for _ in $(seq 30); do
  click "$main" 357 405
  if io=$(window_named 'I/O Config' 20); then break; fi
done
[ -n "$io" ] || fail "the I/O screen did not open"
click "$io" 142 19   # the "Command" tab
sleep 0.5
click "$io" 170 402  # the command list
sleep 0.5
xdotool windowfocus --sync "$io" 2>/dev/null
xdotool type --delay 50 Upg
xdotool key Return
chooser=$(window_named Open 100) || fail "no file chooser after \"Upgrade board firmware\""
# The image's path into the chooser's name field. Keys typed before the
# chooser has the keyboard go to the window behind it, and a name the
# chooser cannot find brings up its own box (named as the chooser is): the
# chooser is given the keyboard first, and a name it could not find is typed
# again.
question=
for _ in 1 2 3; do
  xdotool windowfocus --sync "$chooser" 2>/dev/null
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 10 "$image"
  xdotool key Return
  if question=$(window_named Note 100); then break; fi
  if [ "$(xdotool search --onlyvisible --name '^Open$' 2>/dev/null | wc -l)" -lt 2 ]; then break; fi
  echo "the chooser did not take the typed name; typing it again"
  xdotool key Return   # the chooser's "not found" box
  sleep 0.5
done
[ -n "$question" ] || fail "no question after the image was chosen"
xdotool windowfocus --sync "$question" 2>/dev/null
xdotool key Return

# The image's chunks as hex runs: 480 bytes each from offset 0 (a .timg has
# no header), the last one shorter, then the empty closing chunk.
size=$(stat -c %s "$image")
data=$(od -An -v -tx1 "$image" | tr -d ' \n' | tr 'a-f' 'A-F')
chunks=()
for ((offset = 0; ; offset += 480)); do
  n=$((size - offset < 480 ? size - offset : 480))
  head=$(printf '02 28 9B %02X %02X 06 00 %02X %02X %02X %02X ' $(((n + 6) >> 8)) $(((n + 6) & 255)) \
    $((offset >> 24)) $(((offset >> 16) & 255)) $(((offset >> 8) & 255)) $((offset & 255)))
  chunks+=("$head$(printf '%s' "${data:offset*2:n*2}" | sed -E 's/(..)/\1 /g')")
  if [ "$n" -lt 480 ]; then break; fi
done

# Under way: the third chunk reached the board.
under_way=1
for _ in $(seq 300); do
  if in_order "$(tail -n +2 "$record" | awk '{ printf "%s", $2 }' | sed -E 's/(..)/\1 /g')" "${chunks[@]:0:3}"; then
    under_way=0
    break
  fi
  kill -0 "$demo" 2>/dev/null || break
  sleep 0.1
done
[ $under_way -eq 0 ] || fail "the transfer did not begin"

# Ctrl+C twice, half a second apart.
started=$(date +%s%N)
kill -INT -- "-$demo"
sleep 0.5
kill -INT -- "-$demo"
status=
for _ in $(seq 600); do
  if ! kill -0 "$demo" 2>/dev/null; then
    wait "$demo"
    status=$?
    break
  fi
  sleep 0.1
done
took=$((($(date +%s%N) - started) / 1000000))
[ -n "$status" ] || fail "run-demo was still running 60 s after the first Ctrl+C"
demo=
echo "run-demo ended with status $status ${took} ms after the first Ctrl+C"

failed=0
if [ "$status" -ne 0 ]; then echo "FAIL: run-demo ended with status $status"; failed=1; fi
received=$(tail -n +2 "$record" | awk '{ printf "%s", $2 }' | sed -E 's/(..)/\1 /g')
if ! in_order "$received" "${chunks[@]}"; then
  got=0
  for chunk in "${chunks[@]}"; do
    in_order "$received" "$chunk" && got=$((got + 1))
  done
  echo "FAIL: the simulated board did not get the whole image: $got of ${#chunks[@]} chunks"
  failed=1
fi
cut_line="The program's exit cut the board firmware upgrade short(unconfirmed, $size/$size B, 100%)"
if ! grep -qF "$cut_line" "$bin/log.txt" 2>/dev/null; then
  echo "FAIL: log.txt does not say that the exit cut the upgrade short:"
  cat "$bin/log.txt" 2>/dev/null
  failed=1
fi
if [ $failed -ne 0 ]; then cat "$work/demo.out"; exit 1; fi
echo "PASS"
