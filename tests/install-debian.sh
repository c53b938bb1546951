#!/bin/sh
# Installs the Debian packages named, with sudo unless run as root.
# usage: install-debian.sh PACKAGE...
set -eu
[ "$#" -gt 0 ] || exit 0
echo "== installing from Debian: $*"
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@" >/dev/null
