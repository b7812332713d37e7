#!/usr/bin/env bash
# Installs what the tests need, builds everything with warnings as errors and runs
# every test; then runs the core tests and the whole-program tests again under
# AddressSanitizer (the latter against the sanitizer build of the programs).
# KAVORN_TEST_TIME_FACTOR (default 1) scales how long the whole-program tests wait for
# the programs; a slow machine raises it, and the sanitizer run multiplies it by 4.
#
# scripts/test.sh --tsan instead builds with ThreadSanitizer (build-tsan) and runs its
# core tests and whole-program tests, with the same factor of 4 on the waits; any report
# of the thread checker fails its test (tests/tsan.supp leaves out only reports inside
# uninstrumented libraries).
set -euo pipefail
cd "$(dirname "$0")/.."

tsan=0
for arg in "$@"; do
  case "$arg" in
    --tsan) tsan=1 ;;
    *) echo "usage: $0 [--tsan]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
jobs="$(nproc)"
python="$(command -v /usr/bin/python3 || command -v python3)"
factor="$("$python" -c 'import sys; print(float(sys.argv[1]) * 4)' "${KAVORN_TEST_TIME_FACTOR:-1}")"

# A sanitizer build in build-<name> and its core and whole-program tests.
sanitized_tests() {
  cmake -S . -B "build-$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVORN_WERROR=ON -DKAVORN_SANITIZE="$2" \
    -DPython3_EXECUTABLE="$python"
  cmake --build "build-$1" -j "$jobs"
  KAVORN_TEST_TIME_FACTOR="$factor" \
    ctest --test-dir "build-$1" --output-on-failure -j "$jobs" --timeout 600 -L 'core|integration'
}

if [ "$tsan" = 1 ]; then
  sanitized_tests tsan thread
  exit 0
fi

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVORN_WERROR=ON -DPython3_EXECUTABLE="$python"
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 600

if [ "${KAVORN_SKIP_SANITIZERS:-0}" != 1 ]; then
  sanitized_tests asan address
fi
