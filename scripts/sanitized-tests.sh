#!/usr/bin/env bash
# Builds the engine's tests a second time with AddressSanitizer and
# UndefinedBehaviorSanitizer (in ./build-sanitize) and runs them: the text helpers, the
# audio engine, the LAME module, the conversion of one entry (with the real faad) and
# brisktune-cli, whose worker processes are sanitized too.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(test_textkit test_audio test_lame_enc test_converter test_cli)
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISKTUNE_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$(nproc)" --target "${targets[@]}"
# Test labels are the area names (test discovery keeps only one label per test).
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" -L '^(textkit|audio|lame_enc|converter|cli)$'
