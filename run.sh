#!/usr/bin/env bash
# Builds the project and runs the settings application (kestrun) against the
# receiver simulator, which plays a bundled recording on a pseudo-terminal
# mapped to COM1; the demo settings make it connect by itself. Without a
# display (no DISPLAY or WAYLAND_DISPLAY), or where the settings application
# is not built, the console monitor (rxmonitor) shows the receiver
# component's events instead. Arguments go to that program
# (./run.sh --fullscreen for kestrun, ./run.sh --seconds 10 for rxmonitor).
# It builds only what it starts and what those programs load; ./test.sh
# builds the rest (the tests). JOBS=n limits the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The settings program with the component (librovina.so), its resource and
# dialog libraries and the cellular server, which it registers from its own
# folder at start; the console monitor; the simulator and the tools that
# tools/run-demo.sh runs. Without Qt the settings program and the dialog
# library are not targets of the build, and are left out.
wanted=(kestrun rovina drumlin rovinadlg cellhorn rxmonitor rxsim regtool profiletool)
known=$(cmake --build build -- -t targets all | sed -n 's/^\([A-Za-z0-9_]*\): phony$/\1/p')
targets=()
for target in "${wanted[@]}"; do
  if grep -qx "$target" <<<"$known"; then targets+=("$target"); fi
done
cmake --build build -j"${JOBS:-$(nproc)}" --target "${targets[@]}"

monitor_note() {
  echo
  echo "$1 Showing the receiver component instead: rxmonitor registers it,"
  echo "tracks the simulated receiver (a recorded rover near 31.2304 N, 121.4737 E, one"
  echo "epoch per second) and prints its events: status, fix quality, position, DOPs,"
  echo "precisions, time and satellites per system. Press Ctrl+C to stop."
  echo
}

if [ -x build/bin/kestrun ] && [ -x tools/run-demo.sh ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
    exec env DEMO_PROGRAM=kestrun tools/run-demo.sh build "$@"
  fi
  if [ -x build/bin/rxmonitor ]; then
    monitor_note "There is no display for the settings application (DISPLAY is not set)."
    exec env DEMO_PROGRAM=rxmonitor tools/run-demo.sh build "$@"
  fi
fi
if [ -x build/bin/rxmonitor ] && [ -x tools/run-demo.sh ]; then
  monitor_note "The settings application was not built."
  exec env DEMO_PROGRAM=rxmonitor tools/run-demo.sh build "$@"
fi
echo
echo "Built the receiver component (build/bin/librovina.so)."
echo "Neither the settings application nor the console monitor (rxmonitor) was"
echo "built, so there is nothing to start; run ./test.sh to check the build."
