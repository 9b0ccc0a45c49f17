#include "dbf_table.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "folder_names.h"
#include "file_io.h"
#include "text.h"
#include "xbase_expr.h"

namespace korvel {

namespace {

constexpr char kEof = 0x1A;
constexpr size_t kChunkBytes = 64 * 1024;  // read size: stays in the L2 cache while tested
// A whole scan reads this much of the file at a time: the records stay in
// the L2 cache while tested and visited, and memory stays flat.
constexpr size_t kScanReadBytes = 256 << 10;

uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void putLe32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Header bytes 1..7: date of last update (YY MM DD) and record count.
void stampHeader(unsigned char* p, uint32_t count)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    p[0] = static_cast<unsigned char>(tm.tm_year);
    p[1] = static_cast<unsigned char>(tm.tm_mon + 1);
    p[2] = static_cast<unsigned char>(tm.tm_mday);
    putLe32(p + 3, count);
}

FieldType typeOf(char letter, int width, int decimals)
{
    switch (letter) {
    case 'N': return decimals == 0 && width <= 4 ? FieldType::SmallInt : FieldType::Float;
    case 'F': return FieldType::Float;
    case 'I': return FieldType::Integer;
    case 'L': return FieldType::Boolean;
    case 'D': return FieldType::Date;
    case 'M': return FieldType::Memo;
    case 'B':
    case 'G':
    case 'P': return FieldType::Blob;
    default: return FieldType::String;
    }
}

int family(FieldType t)
{
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer: return 0;
    case FieldType::Float: return 1;
    case FieldType::String: return 2;
    default: return 3 + static_cast<int>(t);
    }
}

// Number text right-aligned in `width`, as long as it comes out: with many
// decimals it may be far longer than any fixed buffer.
std::string formatNumber(int width, int decimals, double x)
{
    int n = std::snprintf(nullptr, 0, "%*.*f", width, decimals, x);
    if (n < 0) return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%*.*f", width, decimals, x);
    text.pop_back();
    return text;
}

std::string formatWhole(int width, long long v)
{
    int n = std::snprintf(nullptr, 0, "%*lld", width, v);
    if (n < 0) return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%*lld", width, v);
    text.pop_back();
    return text;
}

// Writers take a write lock on one byte far past any record while they
// change the header and a record, so concurrent appends and posts never lose
// or tear a row. It is a lock of the open file, apart from the shared flock
// that every opener holds. The next byte is held by the one program that
// claims the table for its whole run.
constexpr off_t kWriterLockAt = 0x7FFFFFFF00000000;
constexpr off_t kSoleUserLockAt = kWriterLockAt + 1;
// A writer waits this long for another's short update before giving up.
constexpr int kWriterLockWaitMs = 5000;

// On NFS the shared flock of every opener is itself a byte-range lock over
// the whole file, which any write lock would meet: there the tables go
// without the writers' lock and the claim.
bool byteLocksUsable(int fd)
{
    struct statfs fs {};
    return ::fstatfs(fd, &fs) != 0 || fs.f_type != NFS_SUPER_MAGIC;
}

bool lockByte(int fd, off_t at, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

const char* fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::SmallInt: return "SmallInt";
    case FieldType::Integer: return "Integer";
    case FieldType::Float: return "Float";
    case FieldType::String: return "String";
    case FieldType::Boolean: return "Boolean";
    case FieldType::Date: return "Date";
    case FieldType::Memo: return "Memo";
    case FieldType::Blob: return "Blob";
    }
    return "Unknown";
}

double Value::asFloat() const
{
    switch (kind) {
    case Kind::Int: return static_cast<double>(i);
    case Kind::Float: return f;
    case Kind::Text: {
        double v = 0;
        return parseNumText(s.data(), static_cast<int>(s.size()), v) == NumText::Number ? v : 0.0;
    }
    default: return 0;
    }
}

int64_t Value::asInt() const
{
    switch (kind) {
    case Kind::Int: return i;
    case Kind::Float: return std::isfinite(f) ? std::llround(f) : 0;
    case Kind::Text: {
        double v = asFloat();
        return std::isfinite(v) ? std::llround(v) : 0;
    }
    default: return 0;
    }
}

std::string Value::asText() const
{
    switch (kind) {
    case Kind::Int: return std::to_string(i);
    case Kind::Float: {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, f);
        return std::string(buf, r.ptr);
    }
    case Kind::Text: return s;
    default: return {};
    }
}

Value decodeField(const FieldDef& def, const char* record)
{
    const char* p = record + def.offset;
    switch (def.type) {
    case FieldType::SmallInt:
    case FieldType::Float: {
        double v = 0;
        NumText k = parseNumText(p, def.width, v);
        // Only blanks make an empty number: NULs or other control characters
        // are text that is not a number.
        if (k == NumText::Blank && std::all_of(p, p + def.width, [](char c) { return c == ' '; }))
            return Value::null();
        if (k != NumText::Number) v = 0;
        if (def.type == FieldType::Float) return Value::of(v);
        return Value::of(static_cast<int64_t>(static_cast<int16_t>(std::llround(std::clamp(v, -32768.0, 32767.0)))));
    }
    case FieldType::Integer: {
        if (def.width < 4) return Value::null();
        int32_t v;
        std::memcpy(&v, p, 4);
        return Value::of(static_cast<int64_t>(v));
    }
    case FieldType::Boolean:
        if (std::strchr("TtYy", *p) && *p) return Value::of(1);
        if (std::strchr("FfNn", *p) && *p) return Value::of(0);
        return Value::null();
    default: {
        int n = def.width;
        while (n > 0 && p[n - 1] == ' ') --n;
        bool blank = true;
        for (int i = 0; i < n && blank; ++i) blank = static_cast<unsigned char>(p[i]) <= ' ';
        if (blank) return Value::null();
        return Value::of(std::string(p, static_cast<size_t>(n)));
    }
    }
}

Value decodeTyped(const DbfTable::Bound& typed, const FieldDef& def, const char* record)
{
    Value v = decodeField(def, record);
    if (v.kind == Value::Kind::Text && typed.size > 0 && v.s.size() > static_cast<size_t>(typed.size))
        v.s.resize(static_cast<size_t>(typed.size));
    return v;
}

struct DbfTable::Impl {
    std::string component;
    std::string tableName;
    Mode mode;
    std::vector<Bound> bound;

    State state = State::Inactive;
    int fd = -1;
    std::string path;  // the file actually opened
    std::vector<FieldDef> defs;
    uint32_t headerLen = 0;
    uint32_t recLen = 0;
    uint32_t count = 0;  // records present

    std::string filterText;
    std::optional<XbaseExpr> filter;

    std::vector<char> buf;  // a window of records read at once
    uint32_t winFirst = 0, winCount = 0;

    int64_t cur = -1;     // current record index
    // A new selection finds its first passing record only when something needs
    // the position, so a copy that scans the whole file reads it just once.
    bool pending = false;
    // The first and last passing records (-1: none) that the last whole scan
    // under the current selection met. A move to an end right after a copy
    // starts there instead of reading every record before it again. Forgotten
    // when the selection changes or we write the file.
    struct ScanEnds {
        int64_t first = -1, last = -1;
    };
    std::optional<ScanEnds> scanned;
    std::string rec;      // its bytes
    std::string editRec;  // the record being edited
    std::vector<bool> edited;  // per field: set in the current edit
    bool byteLocks = true;     // the folder's file system keeps them apart from flock

    [[noreturn]] void fail(const std::string& what) const { throw Error(component + ": " + what); }

    void checkActive() const
    {
        if (state == State::Inactive) fail("Cannot perform this operation on a closed dataset");
    }

    void checkWritable() const
    {
        checkActive();
        if (mode == Mode::ReadOnly) fail("Cannot modify a read-only dataset");
        for (const FieldDef& f : defs) checkIntegerWidth(f);
    }

    // An "I" field holds 4 bytes; a narrower one, in a damaged file, would take
    // a value past the field and past the record at its end. Such a table is
    // refused for every write, before anything changes.
    void checkIntegerWidth(const FieldDef& f) const
    {
        if (f.dbfType == 'I' && f.width < 4)
            fail("Cannot write field '" + f.name + "' of table " + path + ": an integer field needs width 4, not " +
                 std::to_string(f.width));
    }

    const FieldDef& def(std::string_view name) const
    {
        for (const FieldDef& f : defs)
            if (equalsNoCase(f.name, name)) return f;
        fail("Field '" + std::string(name) + "' not found");
    }

    const char* current() const { return state == State::Edit ? editRec.data() : rec.data(); }

    bool passes(const char* r) const { return r[0] != '*' && (!filter || filter->matches(r)); }

    uint32_t recordsPerChunk() const { return std::max<uint32_t>(1, static_cast<uint32_t>(kChunkBytes / recLen)); }

    // Reads records [first, first + n) into `to`; returns how many arrived. A file
    // that shrank since it was opened ends the records there.
    uint32_t readRecords(char* to, uint32_t first, uint32_t n)
    {
        size_t got = 0;
        off_t at = static_cast<off_t>(headerLen) + static_cast<off_t>(first) * recLen;
        if (!preadAll(fd, to, static_cast<size_t>(n) * recLen, at, got)) got = 0;
        uint32_t whole = static_cast<uint32_t>(got / recLen);
        if (whole < n) count = std::min(count, first + whole);
        return whole;
    }

    // The record at index i through the window; nullptr past the records.
    const char* recordAt(uint32_t i, bool forward)
    {
        if (i >= winFirst && i < winFirst + winCount) return buf.data() + static_cast<size_t>(i - winFirst) * recLen;
        if (i >= count) return nullptr;
        uint32_t per = recordsPerChunk();
        if (buf.size() < static_cast<size_t>(per) * recLen) buf.resize(static_cast<size_t>(per) * recLen);
        uint32_t start = forward ? i : (i + 1 > per ? i + 1 - per : 0);
        uint32_t n = std::min(per, count - start);
        winFirst = start;
        winCount = readRecords(buf.data(), start, n);
        if (i >= winFirst + winCount) return nullptr;
        return buf.data() + static_cast<size_t>(i - winFirst) * recLen;
    }

    void dropWindow() { winCount = 0; }

    void setCurrent(int64_t i, const char* r)
    {
        cur = i;
        if (r) rec.assign(r, recLen);
    }

    void settle()
    {
        if (pending) seekForward(0);
    }

    bool seekForward(uint32_t from)
    {
        pending = false;
        for (uint32_t i = from; i < count; ++i) {
            const char* r = recordAt(i, true);
            if (!r) break;
            if (passes(r)) {
                setCurrent(i, r);
                return true;
            }
        }
        cur = -1;
        return false;
    }

    bool seekBackward()
    {
        pending = false;
        for (uint32_t i = count; i-- > 0;) {
            const char* r = recordAt(i, false);
            if (!r) continue;
            if (passes(r)) {
                setCurrent(i, r);
                return true;
            }
        }
        cur = -1;
        return false;
    }

    // Moves to the end record a whole scan found; it is read afresh and must
    // still pass, else the move searches the file as usual.
    bool moveToScannedEnd(bool toFirst)
    {
        pending = false;
        const int64_t i = toFirst ? scanned->first : scanned->last;
        if (i < 0) {
            cur = -1;
            return false;
        }
        const char* r = i < count ? recordAt(static_cast<uint32_t>(i), true) : nullptr;
        if (r && passes(r)) {
            setCurrent(i, r);
            return true;
        }
        return toFirst ? seekForward(0) : seekBackward();
    }

    // Lets the selection order its tests by a sample of the `n` records at
    // `recs`, spread over them.
    void orderSelectionBy(const char* recs, uint32_t n)
    {
        const uint32_t sample = std::min<uint32_t>(256, n);
        const uint32_t step = std::max<uint32_t>(1, (n + sample - 1) / sample);
        std::string picked;
        picked.reserve(static_cast<size_t>(sample) * recLen);
        for (uint32_t k = 0; k < n; k += step) picked.append(recs + static_cast<size_t>(k) * recLen, recLen);
        filter->orderTestsBy(picked.data(), static_cast<uint32_t>(picked.size() / recLen), recLen);
    }

    // Visits every passing record in file order, reading the file a part at a
    // time into a buffer of the scan's own. A file shortened meanwhile ends
    // the scan with the records read so far.
    template <class F>
    void forEachPassing(F&& visit)
    {
        ScanEnds ends;
        const uint32_t perRead = std::max<uint32_t>(1, static_cast<uint32_t>(kScanReadBytes / recLen));
        std::unique_ptr<char[]> recs;
        if (count > 0) recs = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(std::min(perRead, count)) * recLen);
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

    // Holds the writers' lock, waiting a bounded time for another writer.
    class WriterLock {
    public:
        explicit WriterLock(const Impl& t) : fd_(t.byteLocks ? t.fd : -1)
        {
            if (fd_ < 0) return;
            for (int waited = 0; !lockByte(fd_, kWriterLockAt, F_WRLCK); waited += 2) {
                if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
                    fd_ = -1;  // no such locks here: write unguarded, as before
                    return;
                }
                if (waited >= kWriterLockWaitMs) t.fail("Unable to write table: " + t.path + ": locked by another program");
                ::usleep(2000);
            }
        }
        ~WriterLock()
        {
            if (fd_ >= 0) lockByte(fd_, kWriterLockAt, F_UNLCK);
        }
        WriterLock(const WriterLock&) = delete;
        WriterLock& operator=(const WriterLock&) = delete;

    private:
        int fd_;
    };

    void readHeader();
    uint32_t recordsPresent(uint32_t headerCount, off_t size) const;
    void refreshCount();
    void bindTypedFields();
    void encode(const FieldDef& f, const Value& v, char* record) const;
    void writeHeaderCount();
};

void DbfTable::Impl::readHeader()
{
    auto bad = [&] { throw Error("Unable to open table: " + path); };
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) bad();
    unsigned char h[32];
    size_t got = 0;
    if (!preadAll(fd, h, 32, 0, got) || got < 32) bad();
    uint32_t headerCount = le32(h + 4);
    headerLen = le16(h + 8);
    recLen = le16(h + 10);
    if (headerLen < 33 || recLen < 1 || static_cast<off_t>(headerLen) > st.st_size) bad();

    std::vector<unsigned char> desc(headerLen - 32);
    if (!preadAll(fd, desc.data(), desc.size(), 32, got) || got < desc.size()) bad();
    defs.clear();
    int offset = 1;
    for (size_t at = 0; at + 32 <= desc.size() && desc[at] != 0x0D; at += 32) {
        const unsigned char* d = desc.data() + at;
        FieldDef f;
        f.name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
        while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
        f.dbfType = static_cast<char>(std::toupper(d[11]));
        f.width = d[16];
        f.decimals = d[17];
        if (f.dbfType == 'C') {  // long text fields keep the high byte of the width in "decimals"
            f.width += f.decimals * 256;
            f.decimals = 0;
        }
        f.offset = offset;
        f.type = typeOf(f.dbfType, f.width, f.decimals);
        offset += f.width;
        if (f.name.empty() || f.width == 0) bad();
        defs.push_back(std::move(f));
    }
    if (defs.empty() || static_cast<uint32_t>(offset) > recLen) bad();

    count = recordsPresent(headerCount, st.st_size);
}

// Trusts the records the file holds: a stale or overstated count in the header
// never makes us read past the end; an end-of-file byte closes the records.
uint32_t DbfTable::Impl::recordsPresent(uint32_t headerCount, off_t size) const
{
    uint64_t present = size > static_cast<off_t>(headerLen) ? (static_cast<uint64_t>(size) - headerLen) / recLen : 0;
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(present, UINT32_MAX));
    if (n > headerCount) {
        char flag = 0;
        if (::pread(fd, &flag, 1, static_cast<off_t>(headerLen) + static_cast<off_t>(headerCount) * recLen) == 1 &&
            flag == kEof)
            n = headerCount;
    }
    return n;
}

// The records as the file holds them now: another writer may have appended.
void DbfTable::Impl::refreshCount()
{
    unsigned char h[4];
    size_t got = 0;
    struct stat st{};
    if (preadAll(fd, h, 4, 4, got) && got == 4 && ::fstat(fd, &st) == 0) count = recordsPresent(le32(h), st.st_size);
}

void DbfTable::Impl::bindTypedFields()
{
    for (Bound& b : bound) {
        b.def = -1;
        for (size_t i = 0; i < defs.size(); ++i)
            if (equalsNoCase(defs[i].name, b.name)) b.def = static_cast<int>(i);
        if (b.def < 0) fail("Field '" + b.name + "' not found");
        const FieldDef& f = defs[static_cast<size_t>(b.def)];
        if (family(b.type) != family(f.type))
            fail("Type mismatch for field '" + b.name + "', expecting: " + fieldTypeName(b.type) +
                 " actual: " + fieldTypeName(f.type));
    }
}

void DbfTable::Impl::encode(const FieldDef& f, const Value& v, char* record) const
{
    char* p = record + f.offset;
    auto tooWide = [&](const std::string& text) {
        fail("Value " + text + " does not fit field '" + f.name + "' (width " + std::to_string(f.width) + ")");
    };
    checkIntegerWidth(f);
    if (v.isNull()) {
        std::memset(p, f.dbfType == 'I' ? 0 : ' ', static_cast<size_t>(f.width));
        return;
    }
    switch (f.dbfType) {
    case 'N':
    case 'F': {
        double x = v.asFloat();
        if (v.kind == Value::Kind::Text) {
            NumText k = parseNumText(v.s.data(), static_cast<int>(v.s.size()), x);
            if (k == NumText::Blank) return encode(f, Value::null(), record);
            if (k == NumText::NotNumber) fail("'" + v.s + "' is not a valid number for field '" + f.name + "'");
        }
        if (!std::isfinite(x)) tooWide(v.asText());
        const bool whole = f.decimals == 0 && v.kind == Value::Kind::Int;
        std::string text = whole ? formatWhole(f.width, static_cast<long long>(v.i)) : formatNumber(f.width, f.decimals, x);
        if (x < 0 && std::strspn(text.c_str(), " -0.") == text.size())  // rounds to "-0": store 0
            text = formatNumber(f.width, f.decimals, 0.0);
        if (text.size() != static_cast<size_t>(f.width)) tooWide(text);  // padded: shorter only on failure
        std::memcpy(p, text.data(), static_cast<size_t>(f.width));
        return;
    }
    case 'I': {
        int64_t x = v.asInt();
        if (x < INT32_MIN || x > INT32_MAX) tooWide(v.asText());
        int32_t y = static_cast<int32_t>(x);
        std::memcpy(p, &y, 4);
        return;
    }
    case 'L': {
        bool yes = v.kind == Value::Kind::Text ? !v.s.empty() && std::strchr("TtYy", v.s[0]) : v.asInt() != 0;
        *p = yes ? 'T' : 'F';
        return;
    }
    case 'C':
    case 'D': {
        std::string s = v.asText();
        size_t n = std::min(s.size(), static_cast<size_t>(f.width));
        std::memcpy(p, s.data(), n);
        std::memset(p + n, ' ', static_cast<size_t>(f.width) - n);
        return;
    }
    default: fail(std::string("Cannot write a field of type ") + fieldTypeName(f.type) + ": '" + f.name + "'");
    }
}

void DbfTable::Impl::writeHeaderCount()
{
    unsigned char h[7];
    stampHeader(h, count);
    if (!pwriteAll(fd, h, sizeof h, 1)) fail("Unable to write table: " + path + ": " + std::strerror(errno));
}

DbfTable::DbfTable(std::string componentName, std::string tableName, Mode mode) : d(std::make_unique<Impl>())
{
    d->component = std::move(componentName);
    d->tableName = std::move(tableName);
    d->mode = mode;
}

DbfTable::~DbfTable() { close(); }

void DbfTable::addTypedField(std::string name, FieldType type, int size)
{
    d->bound.push_back(Bound{std::move(name), type, -1, size});
}

const std::vector<DbfTable::Bound>& DbfTable::typedFields() const { return d->bound; }
const std::string& DbfTable::componentName() const { return d->component; }
const std::string& DbfTable::tableName() const { return d->tableName; }

void DbfTable::setTableName(const std::string& name)
{
    if (name == d->tableName) return;
    if (active()) throw Error("Cannot perform this operation on an open table");
    d->tableName = name;
}

std::string DbfTable::filePath() const
{
    const std::string& n = d->tableName;
    size_t slash = n.rfind('/');
    std::string base = slash == std::string::npos ? n : n.substr(slash + 1);
    std::string path = slash == std::string::npos ? "./" + n : n;
    if (base.find('.') == std::string::npos) path += ".DBF";
    return path;
}

void DbfTable::open()
{
    if (active()) return;
    std::string built = filePath();
    // No open may block (a FIFO planted under the name); the tables written
    // are our own and never reached through a link.
    int flags = (d->mode == Mode::ReadOnly ? O_RDONLY : O_RDWR | O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC;
    std::string path = existingName(built);
    if (path.empty()) throw Error("Table does not exist.\rFile or directory does not exist.\rFile: " + built);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) throw Error("Unable to open table: " + built);
    // Shared while open; a process that empties the table holds it exclusively.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        throw Error("Unable to open table: " + built);
    }
    d->fd = fd;
    d->path = path;
    d->byteLocks = byteLocksUsable(fd);
    try {
        try {
            d->readHeader();
        } catch (const Error&) {
            throw Error("Unable to open table: " + built);
        }
        d->bindTypedFields();
    } catch (...) {
        ::close(fd);
        d->fd = -1;
        throw;
    }
    d->state = State::Browse;
    d->filter.reset();
    d->filterText.clear();
    d->scanned.reset();
    d->rec.assign(d->recLen, ' ');
    d->dropWindow();
    d->seekForward(0);
}

void DbfTable::close()
{
    if (d->fd >= 0) ::close(d->fd);
    d->fd = -1;
    d->state = State::Inactive;
    d->filter.reset();
    d->filterText.clear();
    d->cur = -1;
    d->pending = false;
    d->scanned.reset();
    d->dropWindow();
    d->buf = {};
}

bool DbfTable::active() const { return d->state != State::Inactive; }
DbfTable::State DbfTable::state() const { return d->state; }
const std::vector<FieldDef>& DbfTable::fieldDefs() const { return d->defs; }

int DbfTable::fieldIndex(std::string_view name) const
{
    for (size_t i = 0; i < d->defs.size(); ++i)
        if (equalsNoCase(d->defs[i].name, name)) return static_cast<int>(i);
    return -1;
}

void DbfTable::setFilter(std::string_view expr)
{
    if (!active()) return;
    if (d->state == State::Edit) cancel();
    bool blank = std::all_of(expr.begin(), expr.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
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
    for (const Bound& b : d->bound)
        if (equalsNoCase(b.name, field)) return decodeTyped(b, f, d->current());
    return decodeField(f, d->current());
}

int32_t DbfTable::getLong(std::string_view field) const
{
    d->checkActive();
    d->settle();
    const FieldDef& f = d->def(field);
    if (d->cur < 0) return 0;
    const char* p = d->current() + f.offset;
    if (f.dbfType == 'I' && f.width >= 4) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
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

void DbfTable::scan(const std::function<void(const char* record)>& visit)
{
    d->checkActive();
    d->forEachPassing(visit);
}

void DbfTable::appendRecord(const std::vector<Value>& values)
{
    d->checkWritable();
    if (d->state == State::Edit) post();
    // The component's fields: its typed fields when it has any, else the file's.
    std::vector<const FieldDef*> order;
    if (!d->bound.empty())
        for (const Bound& b : d->bound) order.push_back(&d->defs[static_cast<size_t>(b.def)]);
    else
        for (const FieldDef& f : d->defs) order.push_back(&f);
    if (values.size() > order.size()) d->fail("Too many values for the record");

    std::string r(d->recLen + 1, ' ');
    for (const FieldDef& f : d->defs)
        if (f.dbfType == 'I') std::memset(r.data() + f.offset, 0, static_cast<size_t>(f.width));
    for (size_t i = 0; i < values.size(); ++i) d->encode(*order[i], values[i], r.data());
    r[d->recLen] = kEof;

    Impl::WriterLock lock(*d);
    d->refreshCount();
    off_t at = static_cast<off_t>(d->headerLen) + static_cast<off_t>(d->count) * d->recLen;
    if (!pwriteAll(d->fd, r.data(), r.size(), at))
        d->fail("Unable to write table: " + d->path + ": " + std::strerror(errno));
    struct stat st{};
    if (::fstat(d->fd, &st) == 0 && st.st_size > at + static_cast<off_t>(r.size()))
        (void)!::ftruncate(d->fd, at + static_cast<off_t>(r.size()));
    ++d->count;
    d->writeHeaderCount();
    d->scanned.reset();
    d->dropWindow();
    r.pop_back();
    d->rec = std::move(r);
    d->cur = d->count - 1;
    d->pending = false;
}

void DbfTable::edit()
{
    d->checkWritable();
    d->settle();
    if (d->state == State::Edit) return;
    if (d->cur < 0) d->fail("Cannot edit: there is no current record");
    d->editRec = d->rec;
    d->edited.assign(d->defs.size(), false);
    d->state = State::Edit;
}

void DbfTable::setValue(std::string_view field, const Value& v)
{
    d->checkActive();
    if (d->state != State::Edit) d->fail("Dataset not in edit or insert mode");
    const FieldDef& f = d->def(field);
    d->encode(f, v, d->editRec.data());
    d->edited[static_cast<size_t>(&f - d->defs.data())] = true;
}

void DbfTable::post()
{
    d->checkActive();
    if (d->state != State::Edit) return;
    off_t at = static_cast<off_t>(d->headerLen) + static_cast<off_t>(d->cur) * d->recLen;
    Impl::WriterLock lock(*d);
    // Only the fields set in this edit change: what another writer stored in
    // the record meanwhile stays, and so does the record count it wrote.
    std::string fresh(d->recLen, ' ');
    size_t got = 0;
    if (preadAll(d->fd, fresh.data(), fresh.size(), at, got) && got == fresh.size()) {
        for (size_t i = 0; i < d->defs.size(); ++i)
            if (d->edited[i]) {
                const FieldDef& f = d->defs[i];
                std::memcpy(fresh.data() + f.offset, d->editRec.data() + f.offset, static_cast<size_t>(f.width));
            }
        d->editRec = std::move(fresh);
    }
    d->refreshCount();
    if (!pwriteAll(d->fd, d->editRec.data(), d->recLen, at))
        d->fail("Unable to write table: " + d->path + ": " + std::strerror(errno));
    d->rec = d->editRec;
    d->state = State::Browse;
    d->scanned.reset();
    d->dropWindow();
    d->writeHeaderCount();
}

void DbfTable::cancel()
{
    if (d->state == State::Edit) d->state = State::Browse;
}

void DbfTable::zap()
{
    d->checkWritable();
    cancel();
    if (::flock(d->fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        (void)::flock(d->fd, LOCK_SH | LOCK_NB);
        if (err == EWOULDBLOCK) d->fail("Cannot empty the table while another program uses it: " + d->path);
    }
    bool ok = ::ftruncate(d->fd, d->headerLen) == 0 && pwriteAll(d->fd, &kEof, 1, d->headerLen);
    int err = errno;
    if (ok) {
        d->count = 0;
        d->writeHeaderCount();
    }
    (void)::flock(d->fd, LOCK_SH | LOCK_NB);
    if (!ok) d->fail("Unable to empty table: " + d->path + ": " + std::strerror(err));
    d->scanned.reset();
    d->dropWindow();
    d->cur = -1;
    d->pending = false;
}

bool DbfTable::claimSoleUse()
{
    d->checkActive();
    if (!d->byteLocks || lockByte(d->fd, kSoleUserLockAt, F_WRLCK)) return true;
    return errno != EAGAIN && errno != EACCES;  // no such locks here: nothing to claim with
}

bool DbfTable::create(const std::string& path, const std::vector<FieldSpec>& fields,
                      const std::vector<std::vector<Value>>& records)
{
    if (fields.empty() || fields.size() > 255) return false;
    std::string header(32 + 32 * fields.size() + 1, '\0');
    auto* h = reinterpret_cast<unsigned char*>(header.data());
    int recLen = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldSpec& f = fields[i];
        char t = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
        bool fits = !f.name.empty() && f.name.size() <= 10 && f.decimals >= 0;
        switch (t) {
        case 'C': fits = fits && f.width >= 1 && f.width <= 254 && f.decimals == 0; break;
        case 'N':
        case 'F': fits = fits && f.width >= 1 && f.width <= 20 && (f.decimals == 0 || f.decimals <= f.width - 2); break;
        case 'L': fits = fits && f.width == 1 && f.decimals == 0; break;
        case 'D': fits = fits && f.width == 8 && f.decimals == 0; break;
        default: fits = false;
        }
        if (!fits) return false;
        unsigned char* dsc = h + 32 + 32 * i;
        std::memcpy(dsc, f.name.data(), f.name.size());
        dsc[11] = static_cast<unsigned char>(t);
        dsc[16] = static_cast<unsigned char>(f.width);
        dsc[17] = static_cast<unsigned char>(f.decimals);
        recLen += f.width;
    }
    h[0] = 0x03;
    stampHeader(h + 1, 0);
    h[8] = static_cast<unsigned char>(header.size());
    h[9] = static_cast<unsigned char>(header.size() >> 8);
    h[10] = static_cast<unsigned char>(recLen);
    h[11] = static_cast<unsigned char>(recLen >> 8);
    header.back() = 0x0D;
    header.push_back(kEof);

    // Built complete under a temporary name beside the final one, then given
    // its name: no reader ever sees a partial table.
    // The rename replaces whatever stands under the name, a link included,
    // and never writes through it.
    return writeNewFile(path, path, Placement::Replace, true, [&](int fd, const std::string& tmp) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        if (!pwriteAll(fd, header.data(), header.size(), 0) || ::fchmod(fd, 0666 & ~mask) != 0) return EIO;
        if (records.empty()) return 0;
        try {
            DbfTable t("", tmp, Mode::ReadWrite);
            t.open();
            for (const std::vector<Value>& r : records) t.appendRecord(r);
            t.close();
        } catch (const Error&) {
            return EIO;
        }
        return 0;
    }).ok();
}

}  // namespace korvel
