#!/bin/sh
# dialog_exports.sh <module> <out.rsp>: writes the link options by which the
# check program pulls in and exports every symbol its dialog module leaves
# undefined, except those of the C library (versioned) and of the module's
# own shared libraries. Fails when the module needs nothing of the program,
# which would mean it carries the layers itself.
set -e
module=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
nm -D --undefined-only "$module" | awk '$1 == "U" && index($2, "@") == 0 { print $2 }' | sort -u > "$work/undefined"
: > "$work/provided"
for library in $(ldd "$module" | awk '$2 == "=>" && substr($3, 1, 1) == "/" { print $3 }'); do
  nm -D --defined-only "$library" | awk '{ sub(/@.*/, "", $3); print $3 }' >> "$work/provided"
done
sort -u -o "$work/provided" "$work/provided"
comm -23 "$work/undefined" "$work/provided" > "$work/needed"
if [ ! -s "$work/needed" ]; then
  echo "dialog_exports.sh: $module needs no symbol of the program" >&2
  exit 1
fi
awk '{ print "-Wl,--undefined=" $1 ",--export-dynamic-symbol=" $1 }' "$work/needed" > "$work/options"
# An unchanged list keeps its time, so the program is not linked again.
cmp -s "$work/options" "$out" || cp "$work/options" "$out"
