#!/bin/sh
# dialog_exports.sh <module> <out.rsp> <out.cpp>: writes the link options by
# which the check program pulls in and exports every symbol its dialog
# module leaves undefined, except those of the C library (versioned) and of
# the module's own shared libraries, and the source of the module's build id
# that the program compares with the module it finds. Fails when the module
# needs nothing of the program, which would mean it carries the layers
# itself, or carries no build id.
set -e
module=$1
out=$2
id_source=$3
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

id=$(LC_ALL=C readelf -n "$module" | awk '$1 == "Build" && $2 == "ID:" { print $3; exit }')
if [ -z "$id" ]; then
  echo "dialog_exports.sh: $module carries no build id" >&2
  exit 1
fi
cat > "$work/id.cpp" <<SOURCE
// Written by check/dialog_exports.sh: the build id of the dialog module this
// program was linked for.
extern const char vexil_dialog_module_build_id[];
const char vexil_dialog_module_build_id[] = "$id";
SOURCE
cmp -s "$work/id.cpp" "$id_source" || cp "$work/id.cpp" "$id_source"
