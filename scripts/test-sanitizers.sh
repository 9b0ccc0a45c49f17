#!/usr/bin/env bash
# Builds Korvel with AddressSanitizer and UndefinedBehaviorSanitizer (any
# finding ends the test) in build-sanitize/ and runs every test that needs no
# desktop, the fuzz corpus replay among them. With clang installed it also
# builds the fuzz targets for libFuzzer in build-fuzz/ and replays their corpus
# through the fuzzing engine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}

# Full stacks on every allocation, so that a leak report shows where it began.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0:hard_rss_limit_mb=4096}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" --timeout 600 -LE desktop)

if command -v clang++ >/dev/null; then
  fuzz_targets="fuzz_dbf_read fuzz_dbf_write fuzz_xbase_expr fuzz_settings_file fuzz_alert_file"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_FUZZ=ON >/dev/null
  # shellcheck disable=SC2086
  cmake --build build-fuzz -j"$jobs" --target $fuzz_targets
  (cd build-fuzz && ctest --output-on-failure -j"$jobs" --timeout 600 -L fuzz)
fi
echo "test-sanitizers: all passed ($root)"
