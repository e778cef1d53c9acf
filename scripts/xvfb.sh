# scripts/xvfb.sh, read by the scripts whose programs need the display.
# start_xvfb starts an X server of the script's own: Xvfb at 1280x1024x24
# and 96 dpi, no window manager, :99 when it is free, else the next free
# number (several runs may share the machine); it waits until the server
# answers and sets DISPLAY and xvfb_pid. stop_xvfb stops it. The server
# never resets: a server that resets when its last client leaves closes the
# connections still being set up, so a program starting at that moment
# could not open the display.
xvfb_pid=""
start_xvfb() {
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb missing: what needs the display will skip" >&2
    return 0
  fi
  n=99
  while [ -e "/tmp/.X$n-lock" ] && [ $n -lt 199 ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    xdpyinfo -display ":$n" >/dev/null 2>&1 && break
    sleep 0.1
  done
  export DISPLAY=":$n"
}
stop_xvfb() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; }
