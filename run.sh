#!/usr/bin/env bash
# Builds the project and runs the settings application against the receiver
# simulator, which plays a bundled recording on a pseudo-terminal; until the
# settings application exists, the console monitor (rxmonitor) shows the
# receiver component's events instead. Arguments go to that program
# (./run.sh --seconds 10).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
# The settings application when it is built, else the console monitor:
# both against the simulated receiver (tools/run-demo.sh).
if { [ -x build/bin/kestrun ] || [ -x build/bin/rxmonitor ]; } && [ -x tools/run-demo.sh ]; then
  if [ ! -x build/bin/kestrun ]; then
    echo
    echo "The settings application is not part of the project yet. Showing the receiver"
    echo "component instead: rxmonitor registers it, tracks the simulated receiver"
    echo "(a recorded rover near 31.2304 N, 121.4737 E, one epoch per second) and prints"
    echo "its events: status, fix quality, position, DOPs, precisions, time and"
    echo "satellites per system. Press Ctrl+C to stop."
    echo
  fi
  exec tools/run-demo.sh build "$@"
fi
echo
echo "Built the receiver component (build/bin/librovina.so) and its tests."
echo "Neither the settings application nor the console monitor (rxmonitor) was"
echo "built, so there is nothing to start; run ./test.sh to check the build."
