// Benchmark-only: which way a table scan reads the file. The benchmarks link
// with -Wl,--wrap=mmap, so the table layer's mmap calls pass through here;
// with the read path chosen, mapping a file for reading fails as it does on
// a file system that cannot map, and the scan falls back to pread.
// KORVEL_BENCH_SCAN_PATH=mapped (default), read, or alternate (the check
// bench then switches path at every check).
#pragma once

namespace korvel::bench {

enum class ScanPath { Mapped, Read, Alternate };

// Read once from KORVEL_BENCH_SCAN_PATH; exits with a message on a bad value.
ScanPath scanPathFromEnvironment();
// The path the next scans take (Mapped or Read).
void useScanPath(ScanPath path);
const char* scanPathName(ScanPath path);

}  // namespace korvel::bench
