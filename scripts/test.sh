#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the whole test suite.
#   scripts/test.sh              in build/ with the default compiler
#   scripts/test.sh --sanitize   in build-asan/ with clang, AddressSanitizer and
#                                UndefinedBehaviorSanitizer; any finding fails its test
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -eq 0 ]; then
  scripts/install-deps.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc)"
  ctest --test-dir build --output-on-failure -j "$(nproc)"
elif [ $# -eq 1 ] && [ "$1" = "--sanitize" ]; then
  scripts/install-deps.sh --sanitize
  CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKER_SANITIZE=ON >/dev/null
  cmake --build build-asan -j "$(nproc)"
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
else
  echo "usage: scripts/test.sh [--sanitize]" >&2
  exit 2
fi
