// The cursor and the selection: moves, positions and reads of the current
// record, under the xBase expression that limits them.
#include <algorithm>
#include <cstring>

#include "dbf_table_impl.h"
#include "little_endian.h"

namespace korvel {

namespace {

constexpr size_t kChunkBytes = 64 * 1024;  // read size: stays in the L2 cache while tested

}  // namespace

// The record at index i through the window; nullptr past the records.
const char* DbfTable::Impl::recordAt(uint32_t i, bool forward)
{
    if (i >= winFirst && i < winFirst + winCount) return buf.data() + static_cast<size_t>(i - winFirst) * recLen;
    if (i >= count) return nullptr;
    uint32_t per = std::max<uint32_t>(1, static_cast<uint32_t>(kChunkBytes / recLen));
    if (buf.size() < static_cast<size_t>(per) * recLen) buf.resize(static_cast<size_t>(per) * recLen);
    uint32_t start = forward ? i : (i + 1 > per ? i + 1 - per : 0);
    uint32_t n = std::min(per, count - start);
    dropWindow();  // a read that fails leaves no window behind
    winCount = readRecords(buf.data(), start, n);
    winFirst = start;
    if (i >= winFirst + winCount) return nullptr;
    return buf.data() + static_cast<size_t>(i - winFirst) * recLen;
}

// A move whose read fails raises, and leaves the table on no record but one
// to look up again: "no current record" is never taken from a failed read.
bool DbfTable::Impl::seekForward(uint32_t from)
{
    cur = -1;
    pending = true;
    for (uint32_t i = from; i < count; ++i) {
        const char* r = recordAt(i, true);
        if (!r) break;
        if (passes(r)) {
            setCurrent(i, r);
            pending = false;
            return true;
        }
    }
    pending = false;
    return false;
}

bool DbfTable::Impl::seekBackward()
{
    cur = -1;
    pending = true;
    for (uint32_t i = count; i-- > 0;) {
        const char* r = recordAt(i, false);
        if (!r) continue;
        if (passes(r)) {
            setCurrent(i, r);
            pending = false;
            return true;
        }
    }
    pending = false;
    return false;
}

// Moves to the end record a whole scan found; it is read afresh and must
// still pass, else the move searches the file as usual.
bool DbfTable::Impl::moveToScannedEnd(bool toFirst)
{
    const int64_t i = toFirst ? scanned->first : scanned->last;
    cur = -1;
    if (i < 0) {
        pending = false;
        return false;
    }
    pending = true;
    const char* r = i < count ? recordAt(static_cast<uint32_t>(i), true) : nullptr;
    if (r && passes(r)) {
        setCurrent(i, r);
        pending = false;
        return true;
    }
    return toFirst ? seekForward(0) : seekBackward();
}

bool DbfTable::active() const { return d->state != State::Inactive; }
DbfTable::State DbfTable::state() const { return d->state; }
const std::vector<FieldDef>& DbfTable::fieldDefs() const { return d->defs; }

int DbfTable::fieldIndex(std::string_view name) const { return d->findField(name); }

void DbfTable::setFilter(std::string_view expr)
{
    if (!active()) return;
    if (d->state == State::Edit) cancel();
    bool blank = std::all_of(expr.begin(), expr.end(), asciiSpace);
    if (blank) {
        d->filter.reset();
        d->filterText.clear();
    } else {
        try {
            XbaseExpr compiled(expr, d->defs);  // the former selection stays when this fails
            d->filter = std::move(compiled);
        } catch (const Error& e) {
            d->fail(e.what());
        }
        d->filterText = std::string(expr);
    }
    d->scanned.reset();
    d->dropWindow();
    d->cur = -1;
    d->pending = true;  // stands on the first passing record, looked up when needed
}

const std::string& DbfTable::filter() const { return d->filterText; }

int DbfTable::recordCount()
{
    if (!active()) return 0;
    int n = 0;
    d->forEachPassing([&](const char*) { ++n; });
    return n;
}

bool DbfTable::first()
{
    d->checkActive();
    if (d->state == State::Edit) post();
    d->dropWindow();  // a move to an end reads the file afresh
    return d->scanned ? d->moveToScannedEnd(true) : d->seekForward(0);
}

bool DbfTable::last()
{
    d->checkActive();
    if (d->state == State::Edit) post();
    d->dropWindow();  // a move to an end reads the file afresh
    return d->scanned ? d->moveToScannedEnd(false) : d->seekBackward();
}

bool DbfTable::next()
{
    d->checkActive();
    if (d->state == State::Edit) post();
    d->settle();
    if (d->cur < 0) return false;
    return d->seekForward(static_cast<uint32_t>(d->cur) + 1);
}

bool DbfTable::eof() const
{
    d->settle();
    return d->cur < 0;
}

uint32_t DbfTable::recNo() const
{
    d->settle();
    return d->cur < 0 ? 0 : static_cast<uint32_t>(d->cur) + 1;
}

DbfTable::Bookmark DbfTable::bookmark() const
{
    if (d->pending) return Bookmark{0, true};
    return Bookmark{d->cur < 0 ? 0 : static_cast<uint32_t>(d->cur) + 1, false};
}

void DbfTable::goToBookmark(const Bookmark& b)
{
    d->checkActive();
    if (!b.firstPassing) return goToRecNo(b.recNo);
    d->cur = -1;
    d->pending = true;
}

void DbfTable::goToRecNo(uint32_t recNo)
{
    d->checkActive();
    d->settle();
    if (recNo == 0 || recNo > d->count) return;
    const char* r = d->recordAt(recNo - 1, true);
    if (r && d->passes(r)) d->setCurrent(recNo - 1, r);
}

Value DbfTable::value(std::string_view field) const
{
    d->checkActive();
    d->settle();
    const FieldDef& f = d->def(field);
    if (d->cur < 0) return Value::null();
    // A typed field reads as typed (its text cut to its declared size).
    if (const int b = indexOfName(d->bound, field); b >= 0) return decodeTyped(d->bound[size_t(b)], f, d->current());
    return decodeField(f, d->current());
}

int32_t DbfTable::getLong(std::string_view field) const
{
    d->checkActive();
    d->settle();
    const FieldDef& f = d->def(field);
    if (d->cur < 0) return 0;
    const char* p = d->current() + f.offset;
    if (f.dbfType == 'I' && f.width >= 4) return readLeI32(p);
    // Leading number of the text, as the C library reads it; wraps to 32 bits.
    const char* e = p + f.width;
    while (p < e && static_cast<unsigned char>(*p) <= ' ') ++p;
    bool neg = false;
    if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
    uint64_t v = 0;
    for (; p < e && *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<uint64_t>(*p - '0');
    uint32_t bits = static_cast<uint32_t>(neg ? 0 - v : v);
    return static_cast<int32_t>(bits);
}

std::string DbfTable::getString(std::string_view field) const
{
    d->checkActive();
    d->settle();
    const FieldDef& f = d->def(field);
    if (d->cur < 0) return {};
    return std::string(d->current() + f.offset, static_cast<size_t>(f.width));
}

}  // namespace korvel
