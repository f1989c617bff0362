#!/bin/sh
# Installs the build into a fresh prefix and checks what a user gets: the
# layout, the data, the desktop entry and icon, and that the launcher runs
# the show from any directory, after the prefix has been moved and through a
# symbolic link, passing its argument on.
#
#   check_install.sh BUILD_DIR CMAKE
#
# Exit status 0 passed, 1 failed.
set -u
build=$1
cmake=$2

. "$(dirname "$0")/common.sh"

"$cmake" --install "$build" --prefix "$tmp/first" >"$tmp/install.log" 2>&1 || {
  cat "$tmp/install.log" >&2
  echo "FAILED: cmake --install" >&2
  exit 1
}

# Layout.
prefix=$tmp/first
for program in bin/solventia4 bin/solventia4-capture bin/qpk libexec/solventia4/solventia4; do
  check "$program is an installed program" test -x "$prefix/$program"
done
check "bin/solventia4 is the launcher script" test "$(head -c 2 "$prefix/bin/solventia4")" = "#!"
for data in pvorn.qpk pump2.xm; do
  check "share/solventia4/$data is the built $data" cmp -s "$build/$data" "$prefix/share/solventia4/$data"
done
check "the installed archive passes qpk check" "$prefix/bin/qpk" check "$prefix/share/solventia4/pvorn.qpk"

desktop=$prefix/share/applications/solventia4.desktop
# By its full path: a launcher does not search PATH for a prefix like /opt.
check "the desktop entry runs the launcher by its path" contains "$desktop" "Exec=\"$prefix/bin/solventia4\""
check "the desktop entry opens a terminal" contains "$desktop" "Terminal=true"
check "the desktop entry names the icon" contains "$desktop" "Icon=solventia4"
# Every local link of the installed README leads to an installed file.
doc=$prefix/share/doc/solventia4
for link in $(grep -o '](docs/[^)]*)' "$doc/README.md" | sed 's/^](//; s/)$//'); do
  check "the README's link $link is installed" test -e "$doc/$link"
done
icon=$prefix/share/icons/hicolor/128x128/apps/solventia4.png
# PNG signature, then the IHDR chunk: width and height as 32-bit big-endian.
check "the icon is a PNG" test "$(od -An -tx1 -N8 "$icon" | tr -d ' \n')" = "89504e470d0a1a0a"
check "the icon is 128x128" test "$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' \n')" = "0000008000000080"

# The prefix may move; the show is started through a link, from a folder
# that holds none of its data.
mv "$tmp/first" "$tmp/moved"
prefix=$tmp/moved
mkdir -p "$tmp/elsewhere" "$tmp/config/solventia4"
printf 'device=none\n' >"$tmp/config/solventia4/sound.conf"
ln -s "$prefix/bin/solventia4" "$tmp/elsewhere/start-show"

cd "$tmp/elsewhere" || exit 1
run_show "$tmp/show.out" "$tmp/show.err" "$tmp/config" ./start-show /n
check "the show started from another folder (console: $(tr '\r\n' '  ' <"$tmp/show.out"))" test $show_started = yes
status=$show_status
check "the show ends with status 1 after SIGTERM (got $status)" test $status -eq 1
check "the show loaded its 35 pictures" contains "$tmp/show.out" "Loading VureZorirar..................................."
check "the show loaded its music" contains "$tmp/show.out" "Uploading samples"
check "the launcher passed /n on (no boot text)" lacks "$tmp/show.out" "Booting"
check "the show printed its closing texts" contains "$tmp/show.out" "Never mind the VornMachine"
check "the show found every picture ($(cat "$tmp/show.err"))" lacks "$tmp/show.err" "can't open"

# The installed capture tool finds the installed data by itself, from a
# folder without any and through a link, as the launcher does.
ln -s "$prefix/bin/solventia4-capture" "$tmp/elsewhere/capture"
check "the installed capture finds the installed data" ./capture -s 13 -n 2 --raw "$tmp/capture.raw"
check "the installed capture wrote its 2 frames" test "$(wc -c <"$tmp/capture.raw")" -eq 256000

# A relative --data folder is the caller's: the show's hint names it there
# (it holds no data, so the run ends by itself at "could not open").
mkdir -p "$tmp/elsewhere/my data"
env SDL_VIDEODRIVER=offscreen XDG_CONFIG_HOME="$tmp/config" ./start-show /n --data "my data" </dev/null \
  >"$tmp/mydata.out" 2>"$tmp/mydata.err"
check "a relative --data folder is the caller's ($(head -1 "$tmp/mydata.err"))" \
  contains "$tmp/mydata.err" "in $tmp/elsewhere/my data:"
check "the show ran over it (no music there)" contains "$tmp/mydata.out" "could not open"

# Without its data folder the launcher says so instead of running the show
# somewhere else.
mv "$prefix/share/solventia4" "$tmp/data-away"
./start-show /n </dev/null >"$tmp/nodata.out" 2>"$tmp/nodata.err"
status=$?
check "the launcher fails without its data (status $status)" test $status -eq 1
check "the launcher names the missing folder" contains "$tmp/nodata.err" "share/solventia4"
check "the show did not run without its data" test ! -s "$tmp/nodata.out"

[ $failures -eq 0 ] && echo "install: all checks passed"
[ $failures -eq 0 ]
