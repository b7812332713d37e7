#!/usr/bin/env bash
# Installs what the tests need, builds everything with warnings as errors and runs
# every test; then runs the core tests and the whole-program tests again under
# AddressSanitizer (the latter against the sanitizer build of the programs).
# KAVORN_TEST_TIME_FACTOR (default 1) scales how long the whole-program tests wait for
# the programs; a slow machine raises it, and the sanitizer run multiplies it by 4.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs="$(nproc)"
python="$(command -v /usr/bin/python3 || command -v python3)"

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVORN_WERROR=ON -DPython3_EXECUTABLE="$python"
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 600

if [ "${KAVORN_SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVORN_WERROR=ON -DKAVORN_SANITIZE=address \
    -DPython3_EXECUTABLE="$python"
  cmake --build build-asan -j "$jobs"
  factor="$("$python" -c 'import sys; print(float(sys.argv[1]) * 4)' "${KAVORN_TEST_TIME_FACTOR:-1}")"
  KAVORN_TEST_TIME_FACTOR="$factor" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 -L 'core|integration'
fi
