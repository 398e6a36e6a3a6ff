#!/usr/bin/env bash
# Runs the window tests that lay out text (the forms, editors and main window
# programs, and the program tests that drive the editors and menus of the
# running program) a second time with another desktop font: with Noto Sans as the
# default sans-serif font when the machine's default is DejaVu Sans (Noto is
# taken from Debian's fonts-noto-core, unpacked into the build folder when the
# machine does not have it), with DejaVu Sans when the machine's default is
# already Noto Sans. The machine's own fonts stay as they are: the run points
# fontconfig at a file of its own.
# Usage: bash scripts/test-fonts.sh [build folder] (default build/release,
# built before).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
fonts="$build/fonts"
mkdir -p "$fonts"

default_family=$(fc-match -f '%{family[0]}' sans-serif)
noto_dir=
if [ "$default_family" = "Noto Sans" ]; then
    family="DejaVu Sans"
else
    family="Noto Sans"
    if ! fc-list ':family=Noto Sans' file | grep -q .; then
        if [ ! -f "$fonts/noto/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf" ]; then
            if ! (cd "$fonts" && rm -f fonts-noto-core_*.deb && apt-get download -q fonts-noto-core >/dev/null 2>&1); then
                echo "test-fonts: could not fetch fonts-noto-core" >&2
                exit 1
            fi
            dpkg -x "$fonts"/fonts-noto-core_*.deb "$fonts/noto"
        fi
        noto_dir="<dir>$(realpath "$fonts/noto/usr/share/fonts/truetype/noto")</dir>"
    fi
fi

conf="$fonts/fonts.conf"
cat >"$conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  $noto_dir
  <cachedir>$(realpath "$fonts")/cache</cachedir>
  <alias binding="strong"><family>sans-serif</family><prefer><family>$family</family></prefer></alias>
</fontconfig>
CONF
export FONTCONFIG_FILE
FONTCONFIG_FILE=$(realpath "$conf")
got=$(fc-match -f '%{family[0]}' sans-serif)
if [ "$got" != "$family" ]; then
    echo "test-fonts: fontconfig gives '$got' instead of '$family'" >&2
    exit 1
fi
echo "test-fonts: window tests with $family (the machine's default: $default_family)"
# Two jobs per core as scripts/test.sh runs them; ZEL_TEST_JOBS sets another
# number (on a machine shared with other builds).
jobs=${ZEL_TEST_JOBS:-$((2 * $(nproc)))}
rc=0
ctest --test-dir "$build" -L '^(editors|mainwindow|[a-z_]+_forms)$' -j"$jobs" --output-on-failure || rc=$?
# The program tests that drive an editor and the menus of the running
# program with the keyboard and mouse.
ctest --test-dir "$build" -L '^app$' -R '^(ToolWindowsProgram\.ADoubleClick|ObjectColourProgram\.)' -j"$jobs" \
    --output-on-failure || rc=$?
exit $rc
