#!/usr/bin/env bash
# Clicks while a large answer streams, in the real window (WebKitGTK under Xvfb, not a test):
# real X presses into the streamed answer, from the press sent to its handler in the page, and
# the hand-over to the final view; first as built, then the same build with every shadow off.
# Usage: bench/click_latency_webkit.sh [path/to/tindrel_app]
#   (default: build-release/app/tindrel_app; needs its tests/x11_test_client built).
#   ANSWER_KB (200) the answer's size; CLICK_GAP_MS (400) between presses; ROUNDS
#   ("as built,shadows off"); COMPOSITOR=0 runs without a compositing manager.
#   For a 2-core figure: taskset -c 6,7 bench/click_latency_webkit.sh
set -euo pipefail
cd "$(dirname "$0")/.."
exec tests/e2e/with-display "${1:-build-release/app/tindrel_app}" node bench/click_latency_webkit.mjs
