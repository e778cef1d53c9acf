#!/bin/sh
# bench/table.sh [--cores A,B] [--runs N] [--min-time S] [program...]:
# builds build/bench through scripts/bench.sh, then runs every benchmark
# program (or those named) once a pass for N passes (3 unless told), so
# that the runs of one program alternate with the others', each pinned with
# taskset to the two cores (the machine's last two unless told) and given
# an X server of the script's own. Each run writes its JSON into a results
# folder under build/bench/results, beside the 1-minute load average read
# just before it; a run that outlasts the time limit is ended.
#
# Then it prints a markdown table (also kept as table.md in the folder):
# for each pair of rows bench/pairs.txt names, the median of ours and of
# the peer's over the passes in the pair's measure, the median of the
# passes' ratios and the load averages of the passes; rows without a peer
# with their median time alone; rows and programs that could not run with
# the reason.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/bench/bench
usage() { echo "usage: $0 [--cores A,B] [--runs N] [--min-time S] [program...]" >&2; exit 2; }
# Seconds one program may run; the largest take a few minutes a pass.
limit=900
last=$(($(nproc) - 1))
cores=$((last > 0 ? last - 1 : 0)),$last
runs=3
min_time=""
while [ $# -gt 0 ]; do
  case $1 in
    --cores) [ $# -ge 2 ] || usage; cores=$2; shift 2 ;;
    --runs) [ $# -ge 2 ] || usage; runs=$2; shift 2 ;;
    --min-time) [ $# -ge 2 ] || usage; min_time=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
case $runs in '' | *[!0-9]* | 0) usage ;; esac
taskset -c "$cores" true || usage

results=$root/build/bench/results/$(date -u +%Y%m%dT%H%M%SZ)
mkdir -p "$results"
echo "table.sh: building (log in $results/build.log)" >&2
{ "$root/scripts/deps.sh" xvfb x11-utils && "$root/scripts/bench.sh"; } >"$results/build.log" 2>&1 || { echo "table.sh: the build failed, see $results/build.log" >&2; exit 1; }
if [ $# -eq 0 ]; then
  set -- $(ls "$bin" | grep '^bench_')
fi

# The programs that need the display run on a server of the script's own.
. "$root/scripts/xvfb.sh"
trap stop_xvfb EXIT
trap 'exit 130' INT TERM
start_xvfb

# runs.tsv: program, pass, load average before the run, and why the run
# failed (empty when it ended well). values.tsv: program, pass, row, field
# and value of every field of every row of the run's JSON.
: >"$results/runs.tsv"
: >"$results/values.tsv"
pass=1
while [ $pass -le "$runs" ]; do
  for program in "$@"; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    echo "table.sh: pass $pass of $runs: $program (load $load)" >&2
    json=$results/$program.$pass.json
    failure=""
    if [ -f "$bin/$program" ] && [ -x "$bin/$program" ]; then
      status=0
      timeout -k 10 "$limit" taskset -c "$cores" "$bin/$program" --benchmark_format=json \
        ${min_time:+--benchmark_min_time=$min_time} >"$json" 2>"$results/$program.$pass.err" || status=$?
      case $status in
        0) ;;
        124 | 137) failure="ended after $limit s" ;;
        *) failure="exit status $status: $(tail -n 1 "$results/$program.$pass.err" | tr '\t|' '  ')" ;;
      esac
      # The JSON holds each row as it ends: the rows of a run that failed
      # are kept.
      awk -v program="$program" -v pass="$pass" '
        /^  "benchmarks": \[/ { inside = 1; next }
        !inside { next }
        /^    \{/ { name = ""; n = 0; next }
        /^      "[^"]*": / {
          key = $0; sub(/^ *"/, "", key); sub(/": .*/, "", key)
          value = $0; sub(/^ *"[^"]*": /, "", value); sub(/,$/, "", value)
          if (value ~ /^".*"$/) { value = substr(value, 2, length(value) - 2); gsub(/\\"/, "\"", value) }
          gsub(/[\t|]/, " ", value)
          if (key == "name") name = value
          keys[++n] = key; values[n] = value
          next
        }
        /^    \}/ { for (i = 1; i <= n; i++) printf "%s\t%s\t%s\t%s\t%s\n", program, pass, name, keys[i], values[i] }
      ' "$json" >>"$results/values.tsv"
    else
      failure="no such program in $bin"
    fi
    printf '%s\t%s\t%s\t%s\n' "$program" "$pass" "$load" "$failure" >>"$results/runs.tsv"
  done
  pass=$((pass + 1))
done

awk -F '\t' -v runs="$runs" -v cores="$cores" -v min_time="${min_time:-the default}" '
  function median(list,    v, n, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    if (n == 0) return ""
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function shown(x, unit) {
    if (x == "") return "-"
    if (unit == "B/s") return x >= 1e9 ? sprintf("%.3g GB/s", x / 1e9) : x >= 1e6 ? sprintf("%.3g MB/s", x / 1e6) : sprintf("%.3g kB/s", x / 1e3)
    if (unit == "ns") return x >= 1e9 ? sprintf("%.3g s", x / 1e9) : x >= 1e6 ? sprintf("%.3g ms", x / 1e6) : x >= 1e3 ? sprintf("%.3g us", x / 1e3) : sprintf("%.3g ns", x)
    if (unit == "/s") return x >= 1e6 ? sprintf("%.3g M/s", x / 1e6) : x >= 1e3 ? sprintf("%.3g k/s", x / 1e3) : sprintf("%.4g /s", x)
    return x >= 1e9 ? sprintf("%.3g G", x / 1e9) : x >= 1e6 ? sprintf("%.3g M", x / 1e6) : x >= 1e4 ? sprintf("%.3g k", x / 1e3) : sprintf("%.4g", x)
  }
  # The value of the measure (the counter, when one is named) for a row in
  # a pass ("" when the row has none there), with its unit in s_unit; a
  # time in nanoseconds.
  function value(program, row, pass, measure, counter,    k, t) {
    k = program SUBSEP row SUBSEP pass SUBSEP
    s_unit = ""
    if (!(k "name" in field) || field[k "error_occurred"] == "true") return ""
    if (counter != "") {
      s_unit = counter == "bytes_per_second" ? "B/s" : counter == "items_per_second" ? "/s" : ""
      return field[k counter]
    }
    if (measure == "time") {
      t = field[k "time_unit"]; s_unit = "ns"
      return field[k "real_time"] * (t == "s" ? 1e9 : t == "ms" ? 1e6 : t == "us" ? 1e3 : 1)
    }
    if (k "bytes_per_second" in field) { s_unit = "B/s"; return field[k "bytes_per_second"] }
    s_unit = "/s"
    return field[k "items_per_second"]
  }
  function loads(program,    p, list) {
    for (p = 1; p <= runs; p++) list = list (p > 1 ? " / " : "") load[program, p]
    return list
  }
  function reason(program, row,    p, k) {
    for (p = 1; p <= runs; p++) {
      k = program SUBSEP row SUBSEP p SUBSEP
      if (field[k "error_occurred"] == "true") return "skipped: " field[k "error_message"]
    }
    return "skipped: no figure"
  }
  # One line of the table; peer is "" for a row alone, rule the pair rule.
  function line(program, row, peer, rule,    measure, counter, peer_counter, p, a, b, ours_list, peer_list, ratios, unit, m, c) {
    measure = "time"; counter = ""; peer_counter = ""
    if (rule != "") {
      split(rules[rule], c, " ")
      measure = c[4]; peer_counter = c[5]
      if (measure ~ /:/) { counter = substr(measure, index(measure, ":") + 1); measure = substr(measure, 1, index(measure, ":") - 1) }
      if (peer_counter == "") peer_counter = counter
    }
    for (p = 1; p <= runs; p++) {
      a = value(program, row, p, measure, counter); if (a != "") { unit = s_unit; ours_list = ours_list " " a }
      if (peer == "") continue
      b = value(program, peer == "=" ? row : peer, p, measure, peer_counter)
      if (b != "") peer_list = peer_list " " b
      # Ours over the peer in time: for a rate, the peer rate over ours.
      if (a != "" && b != "" && a + 0 > 0 && b + 0 > 0)
        ratios = ratios " " (measure == "rate" ? b / a : a / b)
    }
    m = counter != "" ? measure " " counter (peer == "=" ? " vs " peer_counter : "") : measure == "time" ? "time" : unit == "B/s" ? "bytes/s" : "items/s"
    if (ours_list == "") { printf "| %s | %s | %s | | %s | | | %s |\n", program, row, peer == "=" ? "(same row)" : peer, reason(program, row), loads(program); return }
    if (peer != "" && peer_list == "") { printf "| %s | %s | %s | | | %s | | %s |\n", program, row, peer == "=" ? "(same row)" : peer, reason(program, peer == "=" ? row : peer), loads(program); return }
    ours_list = median(ours_list); peer_list = peer == "" ? "" : median(peer_list)
    printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", program, row, peer == "" ? "" : peer == "=" ? "(same row)" : peer, m,
      shown(ours_list, unit), peer == "" ? "" : shown(peer_list, unit), ratios == "" ? "" : sprintf("%.3f", median(ratios)), loads(program)
  }
  FILENAME ~ /pairs\.txt$/ {
    if ($0 ~ /^[ \t]*(#|$)/) next
    gsub(/[ \t]+/, " "); sub(/^ /, ""); sub(/ $/, "")
    split($0, c, " ")
    rules[++rule_count] = $0; rule_program[rule_count] = c[1]; rule_ours[rule_count] = c[2]; rule_peer[rule_count] = c[3]
    next
  }
  FILENAME ~ /runs\.tsv$/ {
    if (!($1 in seen_program)) { seen_program[$1] = 1; programs[++program_count] = $1 }
    load[$1, $2] = $3
    if ($4 != "") failures[$1] = failures[$1] (failures[$1] == "" ? "" : "; ") "pass " $2 ": " $4
    next
  }
  {
    if (!(($1, $3) in seen_row)) { seen_row[$1, $3] = 1; rows[$1, ++row_count[$1]] = $3 }
    field[$1, $3, $2, $4] = $5
  }
  END {
    printf "Medians of %d passes on cores %s (minimum time a row: %s). Measures: time is the real time of an iteration; bytes/s and items/s are the rates a row reports processing; rate X and cost X are the row\047s own counter X. The ratio is ours over the peer in time: ours\047 time over the peer\047s, and for a rate the peer\047s rate over ours, so that below 1 ours is faster.\n\n", runs, cores, min_time
    print "| program | row | peer\047s row | measure | ours | peer | ours / peer | load average before each pass |"
    print "|---|---|---|---|---|---|---|---|"
    for (i = 1; i <= program_count; i++) {
      program = programs[i]
      # Pairs: for each row, each rule whose "ours" it holds and whose peer
      # row exists.
      for (j = 1; j <= row_count[program]; j++) {
        row = rows[program, j]
        for (r = 1; r <= rule_count; r++) {
          if (rule_program[r] != program || !(at = index(row, rule_ours[r]))) continue
          if (rule_peer[r] == "=") { pairs[program, row] = pairs[program, row] " " r SUBSEP "="; continue }
          peer = substr(row, 1, at - 1) rule_peer[r] substr(row, at + length(rule_ours[r]))
          if (!((program, peer) in seen_row) || peer == row) continue
          pairs[program, row] = pairs[program, row] " " r SUBSEP peer
          is_peer[program, peer] = 1
        }
      }
      for (j = 1; j <= row_count[program]; j++) {
        row = rows[program, j]
        if ((program, row) in pairs) {
          n = split(substr(pairs[program, row], 2), list, " ")
          for (k = 1; k <= n; k++) { split(list[k], c, SUBSEP); line(program, row, c[2], c[1]) }
        } else if (!((program, row) in is_peer))
          line(program, row, "", "")
      }
      if (row_count[program] == 0)
        printf "| %s | | | | skipped: %s | | | %s |\n", program, failures[program] == "" ? "no rows" : failures[program], loads(program)
      else if (program in failures)
        printf "| %s | (the program) | | | %s | | | %s |\n", program, failures[program], loads(program)
    }
  }
' "$root/bench/pairs.txt" "$results/runs.tsv" "$results/values.tsv" | tee "$results/table.md"
echo "table.sh: results in $results" >&2
