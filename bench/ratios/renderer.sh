#!/usr/bin/env bash
# Renderer foundation on the machine's Vulkan driver (lavapipe here):
#   - 1,000 textured quads at 1920x1080 through the renderer against a minimal
#     Vulkan program drawing the same quads, taking turns in seven rounds:
#     the median of the rounds' ratios, each round's printed;
#   - the same quads through the scene pass and the composition (base effect
#     files' techniques), taking turns with the minimal program in seven
#     rounds: the median of the rounds' ratios, each round's printed;
#   - the image objects (as many of 1,000 as load) prepared and drawn through
#     the scene pass, taking turns with the minimal program in seven rounds
#     (for context also against the minimal program drawing each quad with
#     its own texture: ratio image_objects_per_texture_reference);
#   - the selection highlight: image-object frames with one address and with
#     every object selected against the same frames with the object status
#     display off, taking turns in five rounds (ratios of the medians);
#   - RGB-to-YUV (NV12) of a 1920x1080 image by the compute pass against a
#     plain C++ loop (megapixels per second, ratio);
#   - the scene pass's quads with two and four heads side by side against one
#     head (same scene, same 1920x1080 output), taking turns in five rounds
#     (ratios of the medians);
#   - presents on a virtual X server's window without v-sync against the
#     display's rate (v-sync on), taking turns in five rounds.
#
#   bench/ratios/renderer.sh [build folder] [frames]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
program="$build/bench/renderer_quads_bench"
[[ -x "$program" ]] || { echo "missing $program: build the release preset first" >&2; exit 1; }
"$program" "${2:-10}"
"$program" "${2:-10}" heads
"$program" "${2:-10}" present
