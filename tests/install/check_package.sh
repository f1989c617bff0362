#!/bin/sh
# Builds the Debian package from the build folder and checks what a Debian
# user gets: the file name, the files, the declared dependencies, the
# desktop entry and manual pages, lintian's errors (where lintian is
# installed), and that the show unpacked from it (dpkg -x into a temporary
# root, nothing installed on the machine) runs headless to its closing texts.
#
#   check_package.sh BUILD_DIR CPACK
#
# Exit status 0 passed, 1 failed.
set -u
build=$1
cpack=$2

. "$(dirname "$0")/common.sh"

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log" >&2
  echo "FAILED: cpack -G DEB" >&2
  exit 1
}
deb=$(ls "$tmp"/out/solventia4_*.deb 2>/dev/null | head -n 1)
check "cpack wrote solventia4_VERSION_ARCH.deb" test -n "$deb"
[ -n "$deb" ] || exit 1
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
check "the file is named by its version and architecture" test "$(basename "$deb")" = "solventia4_${version}_${arch}.deb"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$tmp/files"
for file in usr/bin/solventia4 usr/bin/solventia4-capture usr/bin/qpk usr/libexec/solventia4/solventia4 \
  usr/share/solventia4/pvorn.qpk usr/share/solventia4/pump2.xm usr/share/applications/solventia4.desktop \
  usr/share/icons/hicolor/128x128/apps/solventia4.png usr/share/man/man1/solventia4.1.gz \
  usr/share/man/man1/solventia4-capture.1.gz usr/share/man/man1/qpk.1.gz usr/share/doc/solventia4/copyright \
  usr/share/doc/solventia4/changelog.gz usr/share/doc/solventia4/README.md usr/share/doc/solventia4/docs/MODDING.md; do
  check "the package holds /$file" grep -qx "$file" "$tmp/files"
done
check "nothing outside /usr" test -z "$(grep -v '^usr/\|^$' "$tmp/files")"
depends=$(dpkg-deb -f "$deb" Depends)
printf '%s\n' "$depends" >"$tmp/depends"
for library in libsdl2 libxmp4 libjpeg libpng libc6; do
  check "the package depends on $library ($depends)" contains "$tmp/depends" "$library"
done

dpkg -x "$deb" "$tmp/root"
root=$tmp/root
check "the desktop entry starts the show on the PATH's folder" contains "$root/usr/share/applications/solventia4.desktop" 'Exec="/usr/bin/solventia4"'
# Each page holds its program's --help.
check "the manual page of solventia4 is its --help" sh -c "gzip -dc '$root/usr/share/man/man1/solventia4.1.gz' | grep -qF 'no boot text'"
check "the manual page of solventia4-capture is its --help" \
  sh -c "gzip -dc '$root/usr/share/man/man1/solventia4-capture.1.gz' | grep -qF 'RGB565'"
check "the manual page of qpk is its --help" sh -c "gzip -dc '$root/usr/share/man/man1/qpk.1.gz' | grep -qF 'every member into DIR'"
if command -v lintian >/dev/null; then
  # The maintainer's address is a placeholder until the project has one.
  lintian --no-tag-display-limit "$deb" 2>/dev/null | grep '^E:' | grep -v 'bogus-mail-host' >"$tmp/lintian"
  check "lintian finds no errors ($(cat "$tmp/lintian"))" test ! -s "$tmp/lintian"
fi

# The unpacked show finds its data beside itself, as the installed one does.
mkdir -p "$tmp/config/solventia4" "$tmp/elsewhere"
printf 'device=none\n' >"$tmp/config/solventia4/sound.conf"
cd "$tmp/elsewhere" || exit 1
run_show "$tmp/show.out" "$tmp/show.err" "$tmp/config" "$root/usr/bin/solventia4" /n
check "the packaged show started (console: $(tr '\r\n' '  ' <"$tmp/show.out"))" test $show_started = yes
check "the packaged show ends with status 1 (got $show_status)" test $show_status -eq 1
check "the packaged show printed its closing texts" contains "$tmp/show.out" "Never mind the VornMachine"
check "the packaged show found every picture ($(cat "$tmp/show.err"))" lacks "$tmp/show.err" "can't open"
check "the packaged capture tool finds its data" "$root/usr/bin/solventia4-capture" -s 13 -n 1 --raw "$tmp/frame.raw"
check "the packaged qpk checks the packaged archive" "$root/usr/bin/qpk" check "$root/usr/share/solventia4/pvorn.qpk"

[ $failures -eq 0 ] && echo "package: all checks passed"
[ $failures -eq 0 ]
