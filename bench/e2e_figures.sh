#!/usr/bin/env bash
# Figures of the real tindrel_app under Xvfb (not a test): the bridge round-trip time of a small
# call and the time from exec to the page's load event.
# Usage: bench/e2e_figures.sh [path/to/tindrel_app]   (default: build/app/tindrel_app)
set -euo pipefail
cd "$(dirname "$0")/.."
exec tests/e2e/with-display "${1:-build/app/tindrel_app}" node bench/e2e_figures.mjs
