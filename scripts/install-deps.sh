#!/usr/bin/env bash
# Installs every Debian package the program and its tests need.
# Idempotent: when everything is already there it prints nothing and exits.
set -euo pipefail

PACKAGES=(
  # build tools
  build-essential cmake ninja-build ccache lld pkg-config git clang-format python3
  # compiler of the release preset; fuzz targets: clang with libFuzzer
  clang libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # instruction counts of the standing main pass (a test) and of the benches
  valgrind
  # the asan preset's unwinder (cmake/sanitizers/lsan.supp says why)
  libunwind-14
  # tests on a virtual X server: a window manager that frames the windows, and
  # simulated pointer and keys
  openbox xdotool
  # X clients the tests start and look at (xmessage, xwininfo)
  x11-utils
  # a system tray on the tests' X server, for the program's tray icon
  trayer
  # the tests switch the keyboard layout of their X server
  x11-xkb-utils
  # Qt 6: core, widgets, svg, http server, websockets
  qt6-base-dev qt6-svg-dev qt6-httpserver-dev qt6-websockets-dev libgl-dev
  # image formats
  libjpeg-dev zlib1g-dev libpng-dev
  # GPU: Vulkan, HLSL to SPIR-V, reflection (Mesa's CPU driver comes from
  # the backports suite below)
  libvulkan-dev vulkan-validationlayers glslang-dev glslang-tools libspirv-cross-c-shared-dev
  # the tests compare the Screen menu's adapters with what the loader lists
  vulkan-tools
  # GPU: swap chains on X server windows (XCB)
  libxcb1-dev
  # the display modes of the X server's outputs (RandR)
  libxcb-randr0-dev
  # started programs: the process of an X client (X-Resource); the desktop's
  # opener of documents
  libxcb-res0-dev xdg-utils
  # media
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools
  # the WAV bounce tests read the bounced files with gst-discoverer-1.0
  gstreamer1.0-plugins-base-apps
  # audio
  libfaudio-dev libsdl2-dev libasound2-dev
  # the system's master volume: the sound server's default sink
  libpulse-dev
  # wave file tests and the wave editor's speed bench: generated WAVs, reference statistics
  sox
  # 3D model import
  libassimp-dev
  # the 3D font's letter faces (GLU's tessellator)
  libglu1-mesa-dev
  # the machines of the local network announced over DNS-SD
  libavahi-client-dev
  # sealed device passwords in the settings
  libsodium-dev
  # web server tests: a headless browser loads the page
  chromium
  # desktop-bus tests (task-bar progress, the screen saver held off during an
  # export): a private session bus and its monitor
  dbus-daemon dbus-bin
)

# Mesa's CPU Vulkan driver from bookworm-backports (25.x): the one of
# bookworm itself (22.3) has no ray tracing.
BACKPORTS_LIST=/etc/apt/sources.list.d/bookworm-backports.list
BACKPORTS_PACKAGES=(mesa-vulkan-drivers)
MESA_MIN=25

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
mesa_major=$(dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null || true)
mesa_major=${mesa_major%%.*}
need_backports=0
if [ ! -f "$BACKPORTS_LIST" ] || [ "${mesa_major:-0}" -lt "$MESA_MIN" ] 2>/dev/null; then need_backports=1; fi

[ ${#missing[@]} -eq 0 ] && [ "$need_backports" -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ ! -f "$BACKPORTS_LIST" ]; then
  echo "deb http://deb.debian.org/debian bookworm-backports main" | $SUDO tee "$BACKPORTS_LIST" >/dev/null
fi
$SUDO apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ "$need_backports" -eq 1 ]; then
  echo "Installing from bookworm-backports: ${BACKPORTS_PACKAGES[*]}"
  $SUDO apt-get install -y -qq --no-install-recommends -t bookworm-backports "${BACKPORTS_PACKAGES[@]}" >/dev/null
fi
