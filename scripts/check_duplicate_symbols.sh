#!/bin/sh
# Fails when two programs' own libraries define one global symbol: classes of one name that the
# programs define differently (the main frames, the preview modes...) must live apart by namespace,
# or one program would run the other's code wherever both libraries meet in a link.
set -eu
if [ "$#" -lt 2 ]; then
  echo "usage: $0 LIBRARY LIBRARY..." >&2
  exit 2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
n=0
for lib in "$@"; do
  if [ ! -f "$lib" ]; then
    echo "no library $lib" >&2
    exit 2
  fi
  # Strong definitions only: inline functions, templates and vtables are weak or unique and may
  # stand in both.
  nm --defined-only --extern-only "$lib" | awk 'NF == 3 && $2 ~ /^[BDRT]$/ { print $3 }' | sort -u >"$tmp/$n"
  n=$((n + 1))
done
status=0
i=0
while [ "$i" -lt "$n" ]; do
  j=$((i + 1))
  while [ "$j" -lt "$n" ]; do
    comm -12 "$tmp/$i" "$tmp/$j" >"$tmp/both"
    if [ -s "$tmp/both" ]; then
      eval "a=\${$((i + 1))}; b=\${$((j + 1))}"
      echo "defined in both $a and $b:" >&2
      c++filt <"$tmp/both" | sed 's/^/  /' >&2
      status=1
    fi
    j=$((j + 1))
  done
  i=$((i + 1))
done
exit "$status"
