#!/bin/sh
# bench/count_instructions.sh <program> <benchmark filter> <function> [units]:
# runs the benchmarks the filter selects under callgrind, counting only the
# instructions inside the function (a glob over its demangled name, as
# callgrind's --toggle-collect takes it), and prints the instructions per
# call and, with units (items one call handles), per item. Instruction
# counts do not depend on the machine's load, so they compare a change's
# before and after where timed runs cannot.
set -e
[ $# -ge 3 ] || { echo "usage: $0 <program> <filter> <function> [units]" >&2; exit 2; }
program=$1
filter=$2
function=$3
units=${4:-1}
out=$(mktemp "${TMPDIR:-/tmp}/count_instructions.XXXXXX")
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --compress-strings=no --toggle-collect="$function" \
    --callgrind-out-file="$out" "$program" --benchmark_filter="$filter" >/dev/null 2>&1
# The calls of the function are the call lines that follow its cfn= lines.
awk -v units="$units" '
    /^summary:/ { total = $2 }
    /^cfn=/ { target = 0 }
    /^cfn=/ && index($0, pattern) { target = 1 }
    /^calls=/ && target { split($1, c, "="); calls += c[2]; target = 0 }
    END {
        if (calls == 0) { print "no calls counted" > "/dev/stderr"; exit 1 }
        printf "%d calls, %.0f instructions a call", calls, total / calls
        if (units > 1) printf ", %.1f an item", total / calls / units
        printf "\n"
    }' pattern="$(echo "$function" | tr -d '*')" "$out"
