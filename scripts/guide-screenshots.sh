#!/usr/bin/env bash
# Takes the user guide's pictures: runs the program tests that write them into
# build/release/screenshots/ and copies those PNGs into docs/guide/images/.
# The guide shows what the program's tests saw, so run this again after a
# change to a window the guide shows, and commit the pictures with it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
jobs=${JOBS:-6}

# test program | test filter | pictures it writes
shots=(
  "test_app|MainWindowScreenshot.SavedProjectOnTheCommandLineShowsItsTrack|main_window_project"
  "test_app|MainMenuProgram.*|main_menu_open"
  "test_mainwindow|ConfigureTracks.*|configure_tracks_kinds"
  "test_editors|ControlCommandEditorTest.*|Form_ControlCommandEditor"
  "test_webserver_forms|FormZEL_HTTP_Server.*|Form_ZEL_HTTP_Server"
  "test_network_forms|Form_ZEL_NETServer.*:Form_ZEL_NETClient.*|Form_ZEL_NETServer Form_ZEL_NETClient"
  "test_export|AVExport.DefaultsAreAPairTheContainerTakesAndARefusedPairIsNamed|AVExport_RefusedPairNamed"
)

[ -d "$build" ] || cmake --preset release
targets=$(printf '%s\n' "${shots[@]}" | cut -d'|' -f1 | sort -u)
# shellcheck disable=SC2086
cmake --build "$build" -j"$jobs" --target mirevo_zuzezuvo $targets

run() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a "$@"; fi
}
mkdir -p docs/guide/images
for entry in "${shots[@]}"; do
  IFS='|' read -r program filter names <<<"$entry"
  echo "== $program --gtest_filter=$filter"
  run "$build/tests/$program" --gtest_filter="$filter" >/dev/null
  for name in $names; do
    cp "$build/screenshots/$name.png" "docs/guide/images/$name.png"
    echo "   docs/guide/images/$name.png"
  done
done
