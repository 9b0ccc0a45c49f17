#!/usr/bin/env bash
# Times the table scan's two ways of reading a file, mapped and read (pread),
# side by side: whole checks alternating path at every check, and the scan
# benchmarks alternating path process by process. Prints medians per path.
#   bench/compare_scan_paths.sh BUILD_DIR PAYMENTS... (e.g. build 1000000 5000000)
# Stores are written to ${TMPDIR:-/tmp}/korvel-scan-store-<N> once and kept.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
checks=${KORVEL_COMPARE_CHECKS:-31}   # checks per store, paths in turn
rounds=${KORVEL_COMPARE_ROUNDS:-6}    # scan-benchmark processes per path
tmp=${TMPDIR:-/tmp}

for n in "$@"; do
  store=$tmp/korvel-scan-store-$n
  if [ ! -e "$store/.complete" ]; then
    rm -rf "$store"
    "$build/tools/korvel-sample-store" "$store" --payments "$n" >/dev/null
    touch "$store/.complete"
  fi
  # The check writes its own tables into the store: a fresh copy each time
  # would only add noise, the same store is fine for both paths.
  echo "== $n payments: korvel-bench-check, $checks checks alternating (first one mapped)"
  KORVEL_BENCH_SCAN_PATH=alternate "$build/bench/korvel-bench-check" "$store" --runs "$checks" | python3 -c '
import re, statistics, sys
ms = []
for line in sys.stdin:
    if "median" in line:
        print(line, end="")
    m = re.match(r"check +\d+: +([\d.]+) ms", line)
    if m:
        ms.append(float(m.group(1)))
# Each read check against the mean of the mapped ones either side: steadier
# under a varying load. The first check, the warm-up, is left out.
ratios = [ms[i] / ((ms[i - 1] + ms[i + 1]) / 2) for i in range(3, len(ms) - 1, 2)]
if ratios:
    print(f"read/mapped, median over {len(ratios)} read checks and their neighbours: {statistics.median(ratios):.3f}")
'

  if [ -x "$build/bench/korvel-bench-dbf-scan" ]; then
    echo "== $n payments: korvel-bench-dbf-scan, $rounds processes per path, alternating"
    out=$(mktemp -d)
    # Writes the benchmark's table before timing anything.
    KORVEL_BENCH_RECORDS=$n "$build/bench/korvel-bench-dbf-scan" --benchmark_filter=BM_CountSelection \
      --benchmark_min_time=0.01 >/dev/null 2>&1
    for r in $(seq "$rounds"); do
      for path in mapped read; do
        KORVEL_BENCH_RECORDS=$n KORVEL_BENCH_SCAN_PATH=$path "$build/bench/korvel-bench-dbf-scan" \
          --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
          --benchmark_format=json >"$out/$path-$r.json" 2>/dev/null
      done
    done
    python3 - "$out" <<'PY'
import json, os, statistics, sys
out = sys.argv[1]
times = {}
for f in sorted(os.listdir(out)):
    path = f.split('-')[0]
    for b in json.load(open(os.path.join(out, f)))['benchmarks']:
        if b.get('aggregate_name') == 'median':
            times.setdefault(b['run_name'], {}).setdefault(path, []).append(b['real_time'])
print(f"{'benchmark':40} {'mapped ms':>10} {'read ms':>10} {'read/mapped':>12}")
for name, t in times.items():
    m, r = statistics.median(t['mapped']), statistics.median(t['read'])
    print(f"{name:40} {m:10.2f} {r:10.2f} {r / m:12.3f}")
PY
    rm -rf "$out"
  fi
done
