#!/usr/bin/env bash
# The page figures of bench/page_handover.mjs in the real window (WebKitGTK under Xvfb, not a
# test): design answers replayed one after another through the demo, each answer's hand-over
# (the last typewriter step -> the final view painted) and the web process's PSS, private memory
# and memory not backed by files after 1, 2, 5, 10 and 20 of them.
# Usage: bench/page_figures_webkit.sh [path/to/tindrel_app]
#   (default: build-release/app/tindrel_app). ANSWERS (20) answers in a row;
#   PAGE_SHOT=file.png takes a screenshot of the first final view; SETTLE_MS (15000) the quiet
#   time of each memory reading, which is the lowest read each second over it. READ_AT=15,30
#   adds readings after those answers.
#   For a 2-core figure: taskset -c 6,7 bench/page_figures_webkit.sh
set -euo pipefail
cd "$(dirname "$0")/.."
exec tests/e2e/with-display "${1:-build-release/app/tindrel_app}" node bench/page_figures_webkit.mjs
