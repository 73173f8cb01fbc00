#!/usr/bin/env bash
# Builds the project and runs the settings application against the receiver
# simulator, which plays a bundled recording on a pseudo-terminal.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [ -x build/bin/kestrun ] && [ -x tools/run-demo.sh ]; then
  exec tools/run-demo.sh build
fi
echo
echo "Built the receiver component (build/bin/librovina.so) and its tests."
echo "The settings application and the receiver simulator are not part of the"
echo "project yet, so there is nothing to start; run ./test.sh to check the build."
