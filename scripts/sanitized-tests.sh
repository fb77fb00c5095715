#!/usr/bin/env bash
# Builds the tests a second time with AddressSanitizer and UndefinedBehaviorSanitizer
# (in ./build-sanitize) and runs them: the text helpers, the audio engine, the LAME
# module, the conversion of one entry (with the real faad), brisktune-cli (its worker
# processes are sanitized too), the fault suite, the window layer and helpers, the
# installer, the brisktune window and the tests' sound analysis.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/generator.sh
areas=(textkit audio lame_enc conversion cli faults platform ui setup brisktune support_sound)
# -O1 -g1: the sanitizers' usual level, with line tables enough for their reports; it
# compiles in half the time of RelWithDebInfo's own -O2 -g.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISKTUNE_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
cmake --build build-sanitize -j "$(nproc)" --target "${areas[@]/#/test_}"
# Leaks in system libraries (not ours) are suppressed; children inherit the setting.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Test labels are the area names. Left out: the installed brisktune's start, which
# checks that it maps tonekit.so from its own folder (the sanitizer's dlopen does not
# search the program's RUNPATH, so there the library comes from LD_LIBRARY_PATH), and
# the conversion of over 4 GiB in bounded memory (the sanitizer's shadow memory is
# what it would measure, and it takes minutes there).
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" \
  -L "^($(IFS='|'; echo "${areas[*]}"))\$" \
  -E '^(SetupDialog\.InstalledProgramStartsFromItsFolderAndEndsInOrderOnSigterm|Cli\.MoreThanFourGibibytesOfDecodedAudioConvertInBoundedMemory)$'
