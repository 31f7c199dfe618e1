#!/bin/sh
# Regenerates the URL library's Unicode tables from the cached Unicode data
# (scripts/fetch-unicode) and fails if the committed ones differ. Exits 77
# (skipped) when the cache holds no data.
#
#   unicode_tables.test.sh URL_LIBRARY_DIR
set -eu
library=$1
cache=${ORVANTA_UNICODE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanta-unicode}
for version in 17.0 15.0; do
  if [ ! -f "$cache/$version/IdnaMappingTable.txt" ] || [ ! -f "$cache/$version/UnicodeData.txt" ]; then
    echo "skipped: no Unicode $version data in $cache; scripts/fetch-unicode downloads it"
    exit 77
  fi
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir "$out/src" "$out/tests"
python3 "$library/tools/unicode_tables.py" "$cache/17.0" "$cache/15.0" "$out"
status=0
for file in src/unicode_tables.cpp tests/idna_stable_code_points.inc; do
  if ! cmp -s "$library/$file" "$out/$file"; then
    echo "$file differs from what the Unicode data gives; regenerate it (see README):"
    diff -u "$library/$file" "$out/$file" | head -40
    status=1
  fi
done
[ $status -eq 0 ] && echo "the committed tables match the Unicode data in $cache"
exit $status
