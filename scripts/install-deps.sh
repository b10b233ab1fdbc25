#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, when missing.
# Usage: scripts/install-deps.sh [run|test|reference]
# (reference: the archiver that remakes the -lh5- reference sizes, see tests/data/compression)
set -euo pipefail
mode=${1:-test}
pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev libgsf-1-dev libglib2.0-dev libjpeg-dev
      libgl-dev fonts-dejavu-core libqt6svg6)
if [ "$mode" = test ]; then
  pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libsqlite3-dev lhasa poppler-utils lld)
fi
if [ "$mode" = reference ]; then
  pkgs=(jlha-utils lhasa)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
