#!/usr/bin/env bash
# check_kestrun_demo.sh SOURCE_DIR BUILD_DIR
#
# Runs the settings program (offscreen) against the simulated receiver with
# the demo settings: it must register the component and the cellular server
# from its folder, connect to COM1 by itself and still be tracking when it
# ends after eight seconds (exit status 0 of --quit-after), and leave a
# picture of its main window in BUILD_DIR/screenshots/.
set -uo pipefail
source_dir=$1
build_dir=$2
for tool in rxsim regtool kestrun; do
  if [ ! -x "$build_dir/bin/$tool" ]; then
    echo "skipped: $build_dir/bin/$tool is not built"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrun-demo.XXXXXX")
config=$build_dir/bin/Appconfig.xml
kept=
restore() {
  if [ -n "$kept" ]; then mv -f "$kept" "$config"; else rm -f "$config"; fi
  rm -rf "$work"
}
trap restore EXIT
# The demo settings for this run; settings of a developer's own are put back.
if [ -e "$config" ]; then
  kept=$work/Appconfig.xml.kept
  mv "$config" "$kept"
fi
# A runtime folder of its own: a copy of the program that a developer runs
# does not make this one a second copy.
mkdir -m 0700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build_dir/screenshots"
picture=$build_dir/screenshots/kestrun_demo_main_window.png
rm -f "$picture"

DEMO_PROGRAM=kestrun timeout 60 "$source_dir/tools/run-demo.sh" "$build_dir" --quit-after 8 --screenshot "$picture"
status=$?
case $status in
  0) ;;
  3) echo "FAIL: kestrun was not tracking the simulated receiver after eight seconds"; exit 1 ;;
  *) echo "FAIL: run-demo.sh with kestrun ended with status $status"; exit 1 ;;
esac
if [ ! -s "$picture" ]; then
  echo "FAIL: no picture of the main window at $picture"
  exit 1
fi
if ! grep -q '<IsAutoConnect>1</IsAutoConnect>' "$config"; then
  echo "FAIL: Appconfig.xml was not the demo's during the run"
  exit 1
fi
echo "PASS"
