#!/usr/bin/env bash
# Memory of the program while one long answer streams (not a test): the resident memory of the
# app process at rest, its peak while a 16 MiB answer arrives in 8 KB deltas from the fake
# provider, and what it holds 5 s and 20 s after the command has answered. Runs like the end-to-end
# tests: a private loopback network, its own Xvfb, the fake provider on 127.0.0.1:443 over TLS.
# Usage: bench/answer_memory.sh [path/to/tindrel_app]   (default: build-release/app/tindrel_app)
#   ANSWER_BYTES (16 MiB less 64 KiB), DELTA_BYTES (8000), ANSWERS (1: answers one after another);
#   MEMORY_SERIES=1 also prints the resident memory (MB) at each change, sampled every 5 ms;
#   MEMORY_SMAPS=dir writes the process's smaps at rest and 20 s after each answer there.
set -euo pipefail
cd "$(dirname "$0")/.."
exec tests/e2e/private-network tests/e2e/with-display "${1:-build-release/app/tindrel_app}" node bench/answer_memory.mjs
