// The whole scan: every passing record in file order, read a part at a time.
#include <algorithm>
#include <cerrno>
#include <memory>

#include "dbf_table_impl.h"
#include "file_io.h"

namespace korvel {

namespace {

// A whole scan reads this much of the file at a time: the records stay in
// the L2 cache while tested and visited, and memory stays flat.
constexpr size_t kScanReadBytes = 256 << 10;

}  // namespace

uint32_t DbfTable::Impl::readRecords(char* to, uint32_t first, uint32_t n)
{
    size_t got = 0;
    off_t at = static_cast<off_t>(headerLen) + static_cast<off_t>(first) * recLen;
    if (!preadAll(fd, to, static_cast<size_t>(n) * recLen, at, got)) failRead(errno);
    uint32_t whole = static_cast<uint32_t>(got / recLen);
    if (whole < n) count = std::min(count, first + whole);
    return whole;
}

// Lets the selection order its tests by a sample of at most 256 of the `n`
// records at `recs`, spread over them and tested where they lie.
void DbfTable::Impl::orderSelectionBy(const char* recs, uint32_t n)
{
    const uint32_t step = std::max<uint32_t>(1, (n + 255) / 256);
    filter->orderTestsBy(recs, (n + step - 1) / step, step * recLen);
}

void DbfTable::Impl::forEachPassing(const std::function<void(const char* record)>& visit)
{
    ScanEnds ends;
    const uint32_t perRead = std::max<uint32_t>(1, static_cast<uint32_t>(kScanReadBytes / recLen));
    std::unique_ptr<char[]> recs;
    if (count > 0)
        recs = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(std::min(perRead, count)) * recLen);
    for (uint32_t first = 0; first < count;) {
        const uint32_t want = std::min(perRead, count - first);
        const uint32_t n = readRecords(recs.get(), first, want);
        if (first == 0 && filter && n > 0) orderSelectionBy(recs.get(), n);
        for (uint32_t k = 0; k < n; ++k) {
            const char* r = recs.get() + static_cast<size_t>(k) * recLen;
            if (!passes(r)) continue;
            if (ends.first < 0) ends.first = first + k;
            ends.last = first + k;
            visit(r);
        }
        if (n < want) break;
        first += n;
    }
    scanned = ends;
}

void DbfTable::scan(const std::function<void(const char* record)>& visit)
{
    d->checkActive();
    d->forEachPassing(visit);
}

}  // namespace korvel
