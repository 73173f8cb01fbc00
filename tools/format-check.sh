#!/usr/bin/env bash
# Checks that the C++ files of the folders below follow .clang-format, the
# engine's style: the first, fast stage of ./test.sh.
#   tools/format-check.sh          report every file that differs, fail if any
#   tools/format-check.sh --fix    rewrite those files in place
# A folder or file joins the check by a line in the list below, once it has
# been reformatted with `tools/format-check.sh --fix` in a commit of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

checked=(
  app
  bench
  cellular
  corrections
  engine
  launcher
  platform
  rovina
  service
  tests
  today
  tools
  xml
)

mode=check
case "${1:-}" in
  "") ;;
  --fix) mode=fix ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "format check: $clang_format not found (Debian package clang-format; tools/install-deps.sh installs it)" >&2
  exit 1
fi

files=()
for entry in "${checked[@]}"; do
  if [ -d "$entry" ]; then
    while IFS= read -r -d '' f; do files+=("$f"); done \
      < <(find "$entry" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
  elif [ -f "$entry" ]; then
    files+=("$entry")
  else
    echo "format check: $entry is listed in $0 but does not exist" >&2
    exit 1
  fi
done

if [ "$mode" = fix ]; then
  "$clang_format" -i "${files[@]}"
  echo "format check: ${#files[@]} files formatted"
  exit 0
fi

if ! "$clang_format" --dry-run --Werror "${files[@]}"; then
  echo "format check: the files above differ from .clang-format ($("$clang_format" --version));" \
    "tools/format-check.sh --fix rewrites them" >&2
  exit 1
fi
echo "format check: ${#files[@]} files follow .clang-format"
