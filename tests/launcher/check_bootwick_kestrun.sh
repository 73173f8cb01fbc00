#!/usr/bin/env bash
# check_bootwick_kestrun.sh BUILD_DIR
#
# The launcher with the real settings program, offscreen: bootwick and a copy
# of kestrun in a program folder of their own (the libraries linked in from
# BUILD_DIR/bin), automatic forwarding on, kestrun not on PATH. bootwick must
# end with 0; kestrun, started from beside it without arguments, must hide at
# its first paint and write CloseApp 0 back. (What bootwick writes, byte for
# byte, is checked by test_bootwick.) The kestrun it started is ended here by
# its process id.
set -uo pipefail
build_dir=$1
for tool in bootwick kestrun; do
  if [ ! -x "$build_dir/bin/$tool" ]; then
    echo "skipped: $build_dir/bin/$tool is not built"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/bootwick-e2e.XXXXXX")
program=$work/program
kestrun_pid=
finish() {
  if [ -n "$kestrun_pid" ]; then
    kill "$kestrun_pid" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$kestrun_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$kestrun_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT

mkdir -p "$program" "$work/registry"
mkdir -m 0700 "$work/run"
cp "$build_dir/bin/bootwick" "$build_dir/bin/kestrun" "$program/"
for file in "$build_dir"/bin/lib*.so "$build_dir"/bin/*.lang; do
  [ -e "$file" ] && ln -s "$file" "$program/$(basename "$file")"
done
before=$(printf '\xEF\xBB\xBF<?xml version="1.0" encoding="UTF-8"?>\r\n<Config>\r\n<MainConfig><CloseApp>0</CloseApp></MainConfig>\r\n<ConnectionConfig><IsAutoConnect>0</IsAutoConnect></ConnectionConfig>\r\n<TransDataConfig><TransType>0</TransType><IsAutoTrans>1</IsAutoTrans></TransDataConfig>\r\n</Config>\r\n')
printf '%s' "$before" > "$program/Appconfig.xml"

export XDG_RUNTIME_DIR=$work/run TESSARY_REGISTRY=$work/registry QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
PATH=/usr/bin:/bin "$program/bootwick" > "$work/launcher.log" 2>&1
status=$?
if [ $status -ne 0 ]; then
  echo "FAIL: bootwick ended with $status"
  exit 1
fi

# The kestrun that bootwick started: the process running our copy.
for _ in $(seq 300); do
  for proc in /proc/[0-9]*; do
    if [ "$(readlink "$proc/exe" 2>/dev/null)" = "$program/kestrun" ]; then
      kestrun_pid=${proc#/proc/}
      break 2
    fi
  done
  sleep 0.1
done
if [ -z "$kestrun_pid" ]; then
  echo "FAIL: kestrun was not started from beside the launcher"
  cat "$work/launcher.log"
  exit 1
fi
if [ "$(tr '\0' ' ' < "/proc/$kestrun_pid/cmdline")" != "$program/kestrun " ]; then
  echo "FAIL: kestrun was started with arguments: $(tr '\0' ' ' < "/proc/$kestrun_pid/cmdline")"
  exit 1
fi

# Its first paint clears the mark again.
for _ in $(seq 600); do
  grep -q '<CloseApp>0</CloseApp>' "$program/Appconfig.xml" && break
  sleep 0.1
done
if ! grep -q '<CloseApp>0</CloseApp>' "$program/Appconfig.xml"; then
  echo "FAIL: CloseApp was not written back to 0 by kestrun within 60 s"
  cat "$work/launcher.log"
  exit 1
fi
echo "PASS"
