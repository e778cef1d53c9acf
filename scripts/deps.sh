#!/bin/sh
# Installs the Debian packages the build needs, touching the package
# lists only when something is missing. Arguments name more packages
# (the test command's display server and fonts).
#
# Another package installation running on the machine (a fresh machine's
# automatic updates in its first minutes, or another set-up) holds the
# package locks: the lock of the package lists (/var/lib/apt/lists/lock)
# while it refreshes them, and dpkg's locks (/var/lib/dpkg/lock-frontend,
# /var/lib/dpkg/lock) while it installs. The set-up waits for them, up to
# ten minutes in all, instead of failing at once.
set -e
packages="$* cmake ninja-build g++ pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev libicu-dev libmimalloc-dev libfmt-dev libossp-uuid-dev uuid libdw-dev nettle-dev \
  libpng-dev libjpeg62-turbo-dev libgif-dev zlib1g-dev binutils-mingw-w64-x86-64 \
  libx11-dev libxext-dev libxi-dev libxrandr-dev libxcursor-dev libxrender-dev libxtst-dev adwaita-icon-theme \
  libcairo2-dev libpixman-1-dev libfontconfig-dev libfreetype-dev libharfbuzz-dev libpq-dev libsystemd-dev lld"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -n "$missing" ] || exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
lock_wait=600
deadline=$(($(date +%s) + lock_wait))
errors=$(mktemp)
trap 'rm -f "$errors" "$errors.status"' EXIT
exec 4>&1

# apt-get with its arguments, waiting for the package locks until the
# deadline. dpkg's locks apt waits for itself (DPkg::Lock::Timeout); the
# lists' lock it does not, so a run that stopped at a lock is tried again.
apt_waiting() {
  while :; do
    left=$((deadline - $(date +%s)))
    [ $left -gt 0 ] || left=1
    { s=0
      $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$left "$@" 2>&1 1>&4 4>&- || s=$?
      echo $s >"$errors.status"; } | tee "$errors" >&2
    status=$(cat "$errors.status")
    if [ $status -ne 0 ] && grep -q "Could not get lock" "$errors" && [ "$(date +%s)" -lt "$deadline" ]; then
      echo "deps.sh: waiting for the package lock that another package installation holds" \
           "(at most $((deadline - $(date +%s))) s more)" >&2
      sleep 2
      continue
    fi
    return $status
  done
}

apt_waiting update
apt_waiting install -y $missing
