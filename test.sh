#!/usr/bin/env bash
# Installs what Brisktune and its tests need, builds everything and runs every test,
# the Debian package's check among them (ctest's PackageCheck: scripts/check-package.sh
# makes build/brisktune_<version>_amd64.deb and checks it without installing it).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --tests
scripts/build.sh -DBRISKTUNE_TESTS=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"
scripts/sanitized-tests.sh
