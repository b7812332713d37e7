#!/usr/bin/env bash
# Installs what the tests need, builds everything with warnings as errors and runs
# every test; then runs the core tests and the whole-program tests again under
# AddressSanitizer (the latter against the sanitizer build of the programs).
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
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 -L 'core|integration'
fi
