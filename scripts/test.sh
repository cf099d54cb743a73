#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  extra=(-DHALVEX_SANITIZE=ON)
  # What the libraries themselves leak is theirs: listed, each with its reason.
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi

bash scripts/install-deps.sh --test
# CI builds with HALVEX_WARNINGS_AS_ERRORS=ON: a warning fails the build there.
cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="${HALVEX_WARNINGS_AS_ERRORS:-OFF}" "${extra[@]}"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
