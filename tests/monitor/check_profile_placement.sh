#!/usr/bin/env bash
# check_profile_placement.sh SOURCE_DIR CMAKE
#
# The build step that places the demo device profile beside the programs:
#   folder holds            after the step
#   nothing                 the demo Device.xml
#   Device.xml (own)        the own Device.xml, unchanged
#   Device.dat (own)        the own Device.dat, no Device.xml
set -uo pipefail
source_dir=$1
cmake=$2
demo=$source_dir/tools/rxmonitor/demo/Device.xml
script=$source_dir/tools/rxmonitor/PlaceDemoProfile.cmake
work=$(mktemp -d "${TMPDIR:-/tmp}/profile-placement.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
place() { "$cmake" -DSOURCE="$demo" -DFOLDER="$1" -P "$script" >/dev/null || fail "the step failed in $1"; }

mkdir "$work/empty" && place "$work/empty"
cmp -s "$demo" "$work/empty/Device.xml" || fail "an empty folder did not get the demo profile"

mkdir "$work/own-xml" && printf '<Devices><Device DeviceName="Mine"/></Devices>\n' >"$work/own-xml/Device.xml"
cp "$work/own-xml/Device.xml" "$work/own-xml.expected"
place "$work/own-xml"
cmp -s "$work/own-xml.expected" "$work/own-xml/Device.xml" || fail "an own Device.xml was replaced"

mkdir "$work/own-dat" && printf 'PFByb2ZpbGU$Pg==\n' >"$work/own-dat/Device.dat"
place "$work/own-dat"
[ ! -e "$work/own-dat/Device.xml" ] || fail "a Device.xml was added beside an own Device.dat"
[ "$(cat "$work/own-dat/Device.dat")" = 'PFByb2ZpbGU$Pg==' ] || fail "an own Device.dat was changed"

[ "$failures" -eq 0 ] && echo PASS
exit $((failures > 0))
