#!/usr/bin/env bash
# Figures (not a test): time from a later launch's exec to the running tindrel_app's page
# receiving its link, and to the later process's exit; beside the floor of an exec of
# /bin/true. Under Xvfb, like the end-to-end tests.
# Usage: bench/second_launch.sh [path/to/tindrel_app]   (default: build/app/tindrel_app)
set -euo pipefail
cd "$(dirname "$0")/.."
exec tests/e2e/with-display "${1:-build/app/tindrel_app}" node bench/second_launch.mjs
