#!/usr/bin/env bash
# The delay from an X key press to the page's "hotkey-triggered" event in the real tindrel_app
# under Xvfb (not a test): median and p99 over HOTKEY_SAMPLES presses (default 300).
# Usage: bench/hotkey_latency.sh [path/to/tindrel_app]   (default: build/app/tindrel_app;
# needs the x11_test_client target built beside it)
set -euo pipefail
cd "$(dirname "$0")/.."
exec tests/e2e/with-display "${1:-build/app/tindrel_app}" node bench/hotkey_latency.mjs
