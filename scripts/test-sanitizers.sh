#!/usr/bin/env bash
# Builds Korvel with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (any finding ends the test) in build-sanitize/ and runs every test that needs
# no desktop, the fuzz corpus replay among them; then builds the fuzz targets
# for libFuzzer in build-fuzz/ and replays their corpus through the fuzzing
# engine. scripts/test.sh builds with GCC, so the tree meets both compilers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}

# Full stacks on every allocation, so that a leak report shows where it began.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0:hard_rss_limit_mb=4096}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if ! command -v clang++ >/dev/null; then
  echo "test-sanitizers: needs clang (bash scripts/install-deps.sh)" >&2
  exit 1
fi
export CC=clang CXX=clang++
# CI builds with warnings as errors; a developer's build only shows them.
werror=OFF
[ -z "${CI:-}" ] || werror=ON
# A build folder configured for another compiler is configured afresh.
for dir in build-sanitize build-fuzz; do
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$dir/CMakeCache.txt"; then
    rm -f "$dir/CMakeCache.txt"
  fi
done

san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=$werror \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" --timeout 600 -LE desktop)

fuzz_targets="fuzz_dbf_read fuzz_dbf_write fuzz_xbase_expr fuzz_settings_file fuzz_alert_file"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=$werror \
  -DKORVEL_FUZZ=ON >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz -j"$jobs" --target $fuzz_targets
(cd build-fuzz && ctest --output-on-failure -j"$jobs" --timeout 600 -L fuzz)
echo "test-sanitizers: all passed ($root)"
