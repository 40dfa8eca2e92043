#!/usr/bin/env bash
# The package tests' fixture: the Debian package made from this build tree,
# unpacked into a scratch root, and a plain install into a scratch prefix.
#   build_package.sh CMAKE CPACK BUILD_DIR OUT_DIR
set -euo pipefail
cmake=$1 cpack=$2 build=$3 out=$4
rm -rf "$out"
mkdir -p "$out"
"$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/tavrin_*.deb)
dpkg-deb -x "$deb" "$out/root"
"$cmake" --install "$build" --prefix "$out/prefix" >"$out/install.log"
echo "built $deb"
