#!/usr/bin/env bash
# Checks the Debian package the way an engineer's machine would meet it: its file list and
# dependencies; the installed Linkwright and Burstwise (extracted into a throw-away root) started
# offscreen on the simulated bench, writing only into the user's data folder; then the whole of
# Linkwright run on the package's own files by the program test, saving a report there.
# Usage: package-test.sh PACKAGE.deb INSTALLED_PROGRAM_TEST
set -euo pipefail
package="$1"
program_test="$2"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT

fail() { echo "package test: $*" >&2; exit 1; }

contents="$(dpkg-deb -c "$package" | awk '{print $6}')"
for file in ./usr/bin/Linkwright ./usr/bin/Burstwise ./usr/bin/t530-sim ./usr/bin/linkwright-password \
            ./usr/share/linkwright/Linkwright.ini ./usr/share/linkwright/InstrInfo.txt \
            ./usr/share/linkwright/Scripts/GSMScript.txt ./usr/share/linkwright/Help/logo.svg \
            ./usr/share/applications/linkwright.desktop ./usr/share/applications/burstwise.desktop \
            ./usr/share/icons/hicolor/scalable/apps/linkwright.svg ./usr/share/man/man1/t530-sim.1.gz; do
  grep -qxF "$file" <<<"$contents" || fail "$file is not in the package"
done
depends="$(dpkg-deb -f "$package" Depends)"
for dependency in libqt6widgets6 libqt6charts6 libqt6printsupport6 qt6-qpa-plugins libqt6svg6; do
  grep -q "$dependency" <<<"$depends" || fail "the package does not depend on $dependency ($depends)"
done

dpkg-deb -x "$package" "$root/install"
desktop-file-validate "$root"/install/usr/share/applications/*.desktop || fail "a desktop entry is not valid"
# The whole of Linkwright on the package's files as delivered (the test works on a copy).
LINKWRIGHT_PACKAGE_ROOT="$root/install" QT_QPA_PLATFORM=offscreen "$program_test" > "$root/log" 2>&1 ||
  { cat "$root/log"; fail "Linkwright run on the package's files did not write where it should"; }

# The trace on, so a start of each program writes something of its own.
sed -i 's/^Trace = no/Trace = yes/' "$root/install/usr/share/linkwright/Linkwright.ini"
touch "$root/before"

# Starts an installed program offscreen for five seconds: it must still be up (showing its
# window) and have written its trace into the user's logs folder, and nothing beside itself.
start_installed() {
  local program="$1" user="$root/user-$1" status
  set +e
  XDG_DATA_HOME="$user" QT_QPA_PLATFORM=offscreen timeout 5 "$root/install/usr/bin/$program" > "$root/log" 2>&1
  status=$?
  set -e
  [ "$status" = 124 ] || { cat "$root/log"; fail "$program ended by itself (exit $status) instead of showing its window"; }
  [ -s "$user/linkwright/logs/visa-trace.txt" ] || fail "$program wrote no trace into the user's logs folder"
}
start_installed Linkwright
start_installed Burstwise
written="$(find "$root/install" -newer "$root/before" -type f ! -name Linkwright.ini)"
[ -z "$written" ] || fail "an installed program wrote beside itself: $written"
echo "package test: $(grep -c . <<<"$contents") files, depends on: $depends; Linkwright and Burstwise ran from the package, writing only into the user's data folder, and a whole Linkwright run on its files saved its report there"
