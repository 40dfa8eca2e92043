#!/usr/bin/env bash
# The suite with the Debian package installed: the package's files laid over
# /usr in a mount namespace of this test's own, so that the reader, the
# tools and every test that starts them see a machine that has the package
# (its issue in /usr/share/tavrin, its programs in /usr/bin), while nothing
# changes for the rest of the machine. Then every test that starts the reader
# or a tool, or looks for the installed issue (label runs-programs), runs
# against that /usr: none may find the installed issue where it gave its
# own, or none.
#   installed_suite.sh CTEST BUILD_DIR PACKAGE_ROOT
set -euo pipefail
ctest=$1 build=$2 root=$3
[ -f "$root/usr/share/tavrin/tavrin.dat" ] || { echo "FAIL: no unpacked package in $root"; exit 1; }
if [ "$(id -u)" -eq 0 ]; then
  namespace=(unshare --mount --propagation private)
else
  namespace=(unshare --mount --map-root-user --propagation private)
fi
if ! "${namespace[@]}" true 2>/dev/null; then
  echo "skipped: no mount namespace can be made here (unshare --mount)"
  exit 77
fi
jobs=$(($(nproc) / 2 + 1))
exec "${namespace[@]}" bash -c '
  set -euo pipefail
  mount -t overlay overlay -o "lowerdir=$1/usr:/usr" /usr || { echo "skipped: no overlay mount"; exit 77; }
  [ -f /usr/share/tavrin/tavrin.dat ] && [ -x /usr/bin/tavrin ] || { echo "FAIL: the overlay shows no package"; exit 1; }
  echo "with the package over /usr: $(ls /usr/share/tavrin)"
  "$2" --test-dir "$3" --output-on-failure -j "$4" -L runs-programs -LE package
' installed_suite "$root" "$ctest" "$build" "$jobs"
