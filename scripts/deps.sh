#!/bin/sh
# Installs the Debian packages the build needs, touching the package
# lists only when something is missing. Arguments name more packages
# (the test command's display server and fonts).
set -e
packages="$* cmake ninja-build g++ pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev libicu-dev libmimalloc-dev libfmt-dev libossp-uuid-dev uuid libdw-dev nettle-dev \
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxrender-dev libxtst-dev \
  libcairo2-dev libpixman-1-dev libfontconfig-dev libfreetype-dev"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
fi
