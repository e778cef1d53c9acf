#!/bin/sh
# Builds and runs every test twice: a normal build (g++) with the pooled
# memory manager, then one under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, with the fuzz targets, which replay
# their corpora and kept reproducers) with the plain-heap manager; the
# pooled manager's own tests and the runtime core's run once more under the
# sanitizers with the pooled manager.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" xvfb xauth x11-utils uim-xim icoutils xcompmgr openbox xclip dbus-daemon fonts-dejavu-core fonts-liberation2 fonts-droid-fallback gzip ncompress clang libclang-rt-dev llvm postgresql-15
jobs=$(nproc)

# Locales the text layer's tests switch to (they skip without them). Only
# root can add locales to the host.
if [ "$(id -u)" -eq 0 ] && command -v localedef >/dev/null 2>&1; then
  have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '_.-')
  for l in en_US:ISO-8859-1 en_US:CP1252 ja_JP:EUC-JP de_DE:UTF-8; do
    name=${l%%:*}
    set=${l#*:}
    key=$(echo "$name$set" | tr 'A-Z' 'a-z' | tr -d '_.-')
    echo "$have" | grep -qx "$key" || localedef -i "$name" -f "$set" "$name.$set" || true
  done
fi

# The display tests run on a server of their own, stopped when the script
# ends.
. "$root/scripts/xvfb.sh"

# The storage client's tests store in a PostgreSQL cluster of their own:
# made in a temporary folder (as the user postgres when run by root, since
# the server refuses root), reached through its Unix socket only, and
# removed when the script ends. Each test makes and drops its own database.
pg_bin=/usr/lib/postgresql/15/bin
pg_dir=""
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
stop_pg() {
  [ -n "$pg_dir" ] || return 0
  as_pg "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$pg_dir"
}
stop_all() { stop_xvfb; stop_pg; }
trap stop_all EXIT INT TERM
if [ -x "$pg_bin/initdb" ]; then
  pg_dir=$(mktemp -d /tmp/zv-pg.XXXXXX)
  [ "$(id -u)" -eq 0 ] && chown postgres "$pg_dir"
  if as_pg "$pg_bin/initdb" -D "$pg_dir/data" -A trust -U postgres -E UTF8 --no-sync >/dev/null &&
     as_pg "$pg_bin/pg_ctl" -D "$pg_dir/data" -w -l "$pg_dir/log" \
       -o "-c listen_addresses='' -k $pg_dir -c fsync=off -c max_connections=200" start >/dev/null; then
    export ZV_TEST_PGHOST="$pg_dir"
  else
    echo "PostgreSQL cluster could not start: the storage client's tests will skip" >&2
  fi
else
  echo "PostgreSQL 15 missing: the storage client's tests will skip" >&2
fi
start_xvfb

# Each phase's wall time and the processor time of its programs are
# reported at the end (and after a failure), so that a slow phase shows in
# the CI log; on a shared machine the processor time is the steadier figure.
timings=""
times_file=$(mktemp)
# Seconds of processor time of the finished child processes, in $cpu (read
# by the shell itself: a subshell would count its own children only).
cpu_now() {
  times >"$times_file"
  cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file")
}
phase() {
  name=$1; shift
  start=$(date +%s)
  cpu_now; cpu_start=$cpu
  "$@"
  cpu_now
  line=$(printf '%-20s %5d s wall %6d s processor' "$name" $(($(date +%s) - start)) $((cpu - cpu_start)))
  timings="$timings$line
"
  echo "test.sh: $line"
}
report() { [ -z "$timings" ] || printf 'test.sh: phase times\n%s' "$timings"; rm -f "$times_file"; }
trap 'report; stop_all' EXIT
trap 'stop_all; exit 1' INT TERM

# The on-screen suites run once more under a window manager: menus, option
# lists, fly-outs, message boxes, tool bars, popup help, the system menus,
# the inspection tool's menus, finder and collector, and the check
# program's dialog with its boxes, whose pop-up windows must open exactly
# where the toolkit puts them, unframed, and whose boxes must stay in front
# of the dialog they belong to and take the keys. Each runs as ctest runs
# it (a test that needs a process of its own has one).
wm_tests='^(MenuBarOnScreen|MenusOnScreen|CascadeOnScreen|OptionMenuOnScreen|FlyOutButtonOnScreen|MessageDialogWindow|ToolBarOnScreen|HelpWindowOnScreen|DialogSystemMenuOnScreen|SpyOnScreen|SpyMenusOnScreen|SpyFindOnScreen|SpyCollectorOnScreen|VexilDialogProgram)[.]'
run_under_window_manager() {
  if ! command -v openbox >/dev/null 2>&1 || [ -z "$xvfb_pid" ]; then
    echo "openbox or the X server missing: the window manager's run is left out" >&2
    return 0
  fi
  wm_dir=$(mktemp -d)
  # openbox's own settings, less the menu files that are missing: openbox
  # shows a message window of its own for each, which takes the focus, and
  # a key that reaches it makes openbox 3.6.1 use memory it has freed and
  # crash (a test types into whatever has the focus).
  wm_config=""
  if [ -f /etc/xdg/openbox/rc.xml ]; then
    wm_config="$wm_dir/rc.xml"
    awk '{ if (match($0, /<file>\/[^<]*<\/file>/)) { f = substr($0, RSTART + 6, RLENGTH - 13); if (system("test -e \"" f "\"") != 0) next } print }' \
      /etc/xdg/openbox/rc.xml >"$wm_config"
  fi
  openbox --sm-disable ${wm_config:+--config-file "$wm_config"} >"$wm_dir/log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  status=0
  if ! kill -0 "$wm_pid" 2>/dev/null; then
    echo "the window manager (openbox) did not start" >&2
    status=1
  else
    (cd "$1" && ctest --output-on-failure --timeout 300 -j"$jobs" -R "$wm_tests") || status=1
  fi
  # A manager that ended during the run leaves the tests after its end
  # without one: the run fails, saying so, with what the manager printed.
  # (wait answers the manager's own status, which set -e must not take
  # for the script's.)
  if ! kill -0 "$wm_pid" 2>/dev/null; then
    ended=0
    wait "$wm_pid" 2>/dev/null || ended=$?
    echo "the window manager (openbox) ended during its run (exit status $ended); the tests after its end ran without one. openbox printed:" >&2
    cat "$wm_dir/log" >&2
    status=1
  else
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
  fi
  rm -rf "$wm_dir"
  return $status
}

phase "release configure" "$root/scripts/build.sh" "$root/build/release" --configure
phase "release build" "$root/scripts/build.sh" "$root/build/release"
phase "release tests" sh -c "cd '$root/build/release' && ctest --output-on-failure -j$jobs"
# The tests that place, stack, focus or raise windows once more with a
# window manager (openbox) on the server, as users have one; the run
# fails when the manager is gone at its end, since the tests would then
# have run without one.
phase "window manager" run_under_window_manager "$root/build/release"

phase "sanitizer configure" "$root/scripts/build.sh" "$root/build/asan" --configure -DZV_SANITIZE=ON
phase "sanitizer build" "$root/scripts/build.sh" "$root/build/asan" -DZV_SANITIZE=ON
# Under the sanitizers every test runs with the plain-heap memory manager,
# whose blocks have their exact sizes, so that AddressSanitizer sees every
# overrun and every use after free that the pooled manager's slots hide.
phase "sanitizer tests" sh -c "cd '$root/build/asan' && KVX_MEMMGR_STYLE=slim ASAN_OPTIONS=detect_leaks=1 \
  ctest --output-on-failure -j$jobs"
# The pooled manager itself (the runtime core's tests, the debug memory
# tracker's) once more under the sanitizers: the entries labelled
# pooled_manager (cmake/layers.cmake says which).
phase "pooled tests" sh -c "cd '$root/build/asan' && ASAN_OPTIONS=detect_leaks=1 \
  ctest --output-on-failure -j$jobs -L '^pooled_manager$'"
