// The file operations: open and close, the header, appends, edits, emptying,
// the locks writers take, and new tables.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "dbf_table_impl.h"
#include "file_io.h"
#include "folder_names.h"
#include "little_endian.h"
#include "lock_reach.h"

namespace korvel {

namespace {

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

// Holds the writers' lock, waiting a bounded time for another writer.
class DbfTable::Impl::WriterLock {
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

void DbfTable::Impl::readHeader()
{
    auto bad = [&] { throw Error("Unable to open table: " + path); };
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) bad();
    unsigned char h[32];
    size_t got = 0;
    if (!preadAll(fd, h, 32, 0, got) || got < 32) bad();
    uint32_t headerCount = readLe32(h + 4);
    headerLen = readLe16(h + 8);
    recLen = readLe16(h + 10);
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
        f.dbfType = asciiUpper(static_cast<char>(d[11]));
        f.width = d[16];
        f.decimals = d[17];
        if (f.dbfType == 'C') {  // long text fields keep the high byte of the width in "decimals"
            f.width += f.decimals * 256;
            f.decimals = 0;
        }
        f.offset = offset;
        f.type = fieldTypeOf(f.dbfType, f.width, f.decimals);
        offset += f.width;
        if (f.name.empty() || f.width == 0) bad();
        defs.push_back(std::move(f));
    }
    if (defs.empty() || static_cast<uint32_t>(offset) > recLen) bad();

    count = recordsPresent(headerCount, st.st_size);
}

// The header's count, as far as the file holds whole records; past it, the
// records a writer appended before updating the header, each beginning with
// a deletion flag. The end-of-file byte, the zeros of a sparse or cut-off
// tail, or anything else there ends the table.
uint32_t DbfTable::Impl::recordsPresent(uint32_t headerCount, off_t size) const
{
    const uint64_t whole =
        size > static_cast<off_t>(headerLen) ? (static_cast<uint64_t>(size) - headerLen) / recLen : 0;
    const uint64_t present = std::min<uint64_t>(whole, UINT32_MAX);
    if (present <= headerCount) return static_cast<uint32_t>(present);
    uint64_t n = headerCount;
    const uint64_t perRead = std::max<uint64_t>(1, (64 << 10) / recLen);
    std::vector<char> recs;
    while (n < present) {
        const uint64_t want = std::min(perRead, present - n);
        recs.resize(static_cast<size_t>(want * recLen));
        size_t got = 0;
        if (!preadAll(fd, recs.data(), recs.size(), static_cast<off_t>(headerLen + n * recLen), got)) failRead(errno);
        const uint64_t arrived = got / recLen;
        for (uint64_t k = 0; k < arrived; ++k, ++n) {
            const char flag = recs[static_cast<size_t>(k * recLen)];
            if (flag != ' ' && flag != '*') return static_cast<uint32_t>(n);
        }
        if (arrived < want) break;  // cut short meanwhile
    }
    return static_cast<uint32_t>(n);
}

void DbfTable::Impl::failRead(int err) const
{
    throw TableReadError(component + ": Unable to read table: " + path + ": " + std::strerror(err));
}

void DbfTable::Impl::failWrite(int err) const { failWrite(std::strerror(err)); }

void DbfTable::Impl::failWrite(const std::string& why) const { fail("Unable to write table: " + path + ": " + why); }

DbfTable::Impl::Undo DbfTable::Impl::beginWrite()
{
    Undo undo;
    struct stat st {};
    if (::fstat(fd, &st) != 0) failRead(errno);
    undo.size = st.st_size;
    size_t got = 0;
    if (!preadAll(fd, undo.header, sizeof undo.header, 0, got)) failRead(errno);
    // A file cut short under us: writing would leave a header of zeros.
    if (got < sizeof undo.header || st.st_size < static_cast<off_t>(headerLen))
        failWrite("the file is shorter than its header");
    count = recordsPresent(readLe32(undo.header + 4), st.st_size);
    return undo;
}

void DbfTable::Impl::keep(Undo& undo, off_t at, size_t n) const
{
    undo.keptAt = at;
    undo.kept.assign(at < undo.size ? std::min<size_t>(n, static_cast<size_t>(undo.size - at)) : 0, '\0');
    size_t got = 0;
    if (!preadAll(fd, undo.kept.data(), undo.kept.size(), at, got)) failRead(errno);
    undo.kept.resize(got);
}

void DbfTable::Impl::undoWrite(const Undo& undo) const
{
    // Each step as far as it goes: a file that cannot be put back whole is
    // still put back as nearly as it can.
    (void)pwriteAll(fd, undo.header + 1, sizeof undo.header - 1, 1);
    if (!undo.kept.empty()) (void)pwriteAll(fd, undo.kept.data(), undo.kept.size(), undo.keptAt);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size != undo.size) (void)!::ftruncate(fd, undo.size);
}

void DbfTable::Impl::writeOrUndo(const void* buf, size_t n, off_t at, const Undo& undo) const
{
    if (pwriteAll(fd, buf, n, at)) return;
    const int err = errno != 0 ? errno : EIO;
    undoWrite(undo);
    failWrite(err);
}

void DbfTable::Impl::bindTypedFields()
{
    for (Bound& b : bound) {
        b.def = findField(b.name);
        if (b.def < 0) fail("Field '" + b.name + "' not found");
        const FieldDef& f = defs[static_cast<size_t>(b.def)];
        if (!sameFieldFamily(b.type, f.type))
            fail("Type mismatch for field '" + b.name + "', expecting: " + fieldTypeName(b.type) +
                 " actual: " + fieldTypeName(f.type));
    }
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

namespace {

// Whether a failed open says why in a line of its own: not where the entry
// is the wrong kind (a link, a special file, a folder), which the open's
// own text already means.
bool reasonWorthSaying(int err) { return err != ELOOP && err != ENXIO && err != EISDIR && err != ENOTDIR; }

}  // namespace

void DbfTable::open()
{
    if (active()) return;
    std::string built = filePath();
    // No open may block (a FIFO planted under the name); the tables written
    // are our own and never reached through a link.
    int flags = (d->mode == Mode::ReadOnly ? O_RDONLY : O_RDWR | O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC;
    std::string path;
    try {
        path = existingName(built);
    } catch (const LookupError& e) {
        throw Error("Unable to open table: " + built + "\r" + systemText(e.err()));
    }
    if (path.empty()) throw Error("Table does not exist.\rFile or directory does not exist.\rFile: " + built);
    int fd = folderOpen(path.c_str(), flags);
    if (fd < 0) {
        const int err = errno;
        throw Error("Unable to open table: " + built + (reasonWorthSaying(err) ? "\r" + systemText(err) : ""));
    }
    // Shared while open; a process that empties the table holds it exclusively.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        throw Error("Unable to open table: " + built);
    }
    struct stat opened {};
    (void)::fstat(fd, &opened);
    d->fd = fd;
    d->path = path;
    d->fileDev = opened.st_dev;
    d->fileIno = opened.st_ino;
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
    d->cur = -1;
    d->pending = true;  // on the first record, read when something needs it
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
    Impl::Undo undo = d->beginWrite();
    const off_t at = static_cast<off_t>(d->headerLen) + static_cast<off_t>(d->count) * d->recLen;
    const off_t end = at + static_cast<off_t>(r.size());
    d->keep(undo, at, r.size());
    d->writeOrUndo(r.data(), r.size(), at, undo);
    unsigned char h[7];
    stampHeader(h, d->count + 1);
    d->writeOrUndo(h, sizeof h, 1, undo);
    ++d->count;
    // Whatever stood past the new end-of-file mark goes, once the record is in.
    if (undo.size > end) (void)!::ftruncate(d->fd, end);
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
    d->checkFoldersFile();
    const off_t at = static_cast<off_t>(d->headerLen) + static_cast<off_t>(d->cur) * d->recLen;
    Impl::WriterLock lock(*d);
    Impl::Undo undo = d->beginWrite();
    // Only the fields set in this edit change: what another writer stored in
    // the record meanwhile stays, and so does the record count it wrote.
    d->keep(undo, at, d->recLen);
    if (undo.kept.size() != d->recLen) d->failWrite("the record is no longer in the file");
    std::string fresh = undo.kept;
    for (size_t i = 0; i < d->defs.size(); ++i)
        if (d->edited[i]) {
            const FieldDef& f = d->defs[i];
            std::memcpy(fresh.data() + f.offset, d->editRec.data() + f.offset, static_cast<size_t>(f.width));
        }
    d->writeOrUndo(fresh.data(), d->recLen, at, undo);
    unsigned char h[7];
    stampHeader(h, d->count);
    d->writeOrUndo(h, sizeof h, 1, undo);
    d->rec = std::move(fresh);
    d->state = State::Browse;
    d->scanned.reset();
    d->dropWindow();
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
    // A file cut short under us keeps what it has: emptying it would leave a
    // header of zeros that no program opens.
    struct stat st {};
    bool ok = ::fstat(d->fd, &st) == 0;
    const bool cut = ok && st.st_size < static_cast<off_t>(d->headerLen);
    ok = ok && !cut && ::ftruncate(d->fd, d->headerLen) == 0 && pwriteAll(d->fd, &kEof, 1, d->headerLen);
    if (ok) {
        d->count = 0;
        unsigned char h[7];
        stampHeader(h, 0);
        ok = pwriteAll(d->fd, h, sizeof h, 1);
    }
    const int err = errno;
    (void)::flock(d->fd, LOCK_SH | LOCK_NB);
    const std::string why = cut ? std::string("the file is shorter than its header") : std::strerror(err);
    if (!ok) d->fail("Unable to empty table: " + d->path + ": " + why);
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

std::string DbfTable::localLockFileSystem() const
{
    d->checkActive();
    const LockReach r = lockReach(d->fd);
    return r.fileServer ? std::string() : r.fsType;
}

namespace {

bool sameFile(const struct stat& a, dev_t dev, ino_t ino) { return a.st_dev == dev && a.st_ino == ino; }

}  // namespace

int DbfTable::Impl::foldersFileState() const
{
    struct stat held {};
    struct stat named {};
    if (handleFstat(fd, path, &held) != 0) return errno;
    if (!sameFile(held, fileDev, fileIno)) return EBADF;  // the number now names another file: ours is gone
    if (folderLstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return kReplaced;
        return errno;
    }
    if (!sameFile(named, fileDev, fileIno)) return kReplaced;
    // A dead handle may still answer fstat from what the kernel remembers.
    char b;
    if (::pread(fd, &b, 1, 0) < 0) return errno;
    return 0;
}

void DbfTable::Impl::checkFoldersFile() const
{
    const int state = foldersFileState();
    if (state == kReplaced) fail("Unable to write table: " + path + ": it is no longer the folder's file of that name");
    if (state != 0) fail("Unable to write table: " + path + ": " + systemText(state));
}

int DbfTable::foldersFileState() const
{
    d->checkActive();
    return d->foldersFileState();
}

void DbfTable::reopen()
{
    // The new handle comes first, so the old one's number is not given out
    // again while we still hold it; a number that no longer names our file
    // (closed, and given to another) is not ours to close.
    const int old = d->fd;
    struct stat held {};
    const bool oldValid =
        old >= 0 && ::fcntl(old, F_GETFD) != -1 && (::fstat(old, &held) != 0 || sameFile(held, d->fileDev, d->fileIno));
    d->fd = -1;
    close();
    try {
        open();
    } catch (...) {
        if (oldValid) ::close(old);
        throw;
    }
    if (oldValid) ::close(old);
}

namespace {

// The bytes of an empty table: header, field descriptors, end of header and
// end of file. Empty when a field cannot be stored.
std::string emptyTable(const std::vector<FieldSpec>& fields)
{
    if (fields.empty() || fields.size() > 255) return {};
    std::string header(32 + 32 * fields.size() + 1, '\0');
    auto* h = reinterpret_cast<unsigned char*>(header.data());
    int recLen = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldSpec& f = fields[i];
        char t = asciiUpper(f.type);
        bool fits = !f.name.empty() && f.name.size() <= 10 && f.decimals >= 0;
        switch (t) {
        case 'C': fits = fits && f.width >= 1 && f.width <= 254 && f.decimals == 0; break;
        case 'N':
        case 'F': fits = fits && f.width >= 1 && f.width <= 20 && (f.decimals == 0 || f.decimals <= f.width - 2); break;
        case 'L': fits = fits && f.width == 1 && f.decimals == 0; break;
        case 'D': fits = fits && f.width == 8 && f.decimals == 0; break;
        default: fits = false;
        }
        if (!fits) return {};
        unsigned char* dsc = h + 32 + 32 * i;
        std::memcpy(dsc, f.name.data(), f.name.size());
        dsc[11] = static_cast<unsigned char>(t);
        dsc[16] = static_cast<unsigned char>(f.width);
        dsc[17] = static_cast<unsigned char>(f.decimals);
        recLen += f.width;
    }
    h[0] = 0x03;
    stampHeader(h + 1, 0);
    putLe(h + 8, header.size(), 2);
    putLe(h + 10, static_cast<uint32_t>(recLen), 2);
    header.back() = 0x0D;
    header.push_back(kEof);
    return header;
}

// Builds the table complete under a temporary name beside the final one,
// then gives it its name: no reader ever sees a partial table, and nothing
// is ever written through a link.
NewFileResult writeTable(const std::string& path, const std::string& header,
                         const std::vector<std::vector<Value>>& records, Placement placement)
{
    return writeNewFile(path, path, placement, true, [&](int fd, const std::string& tmp) {
        if (!pwriteAll(fd, header.data(), header.size(), 0)) return EIO;
        if (records.empty()) return 0;
        try {
            DbfTable t("", tmp, DbfTable::Mode::ReadWrite);
            t.open();
            for (const std::vector<Value>& r : records) t.appendRecord(r);
            t.close();
        } catch (const Error&) {
            return EIO;
        }
        return 0;
    });
}

}  // namespace

bool DbfTable::create(const std::string& path, const std::vector<FieldSpec>& fields,
                      const std::vector<std::vector<Value>>& records)
{
    const std::string header = emptyTable(fields);
    // The rename replaces whatever stands under the name, a link included,
    // and never writes through it.
    return !header.empty() && writeTable(path, header, records, Placement::Replace).ok();
}

DbfTable::CreateResult DbfTable::createNew(const std::string& path, const std::vector<FieldSpec>& fields,
                                           const std::vector<std::vector<Value>>& records)
{
    const std::string header = emptyTable(fields);
    if (header.empty()) return CreateResult::Failed;
    const NewFileResult r = writeTable(path, header, records, Placement::IfAbsent);
    if (r.ok()) return CreateResult::Created;
    return r.step == NewFileResult::Place && r.err == EEXIST ? CreateResult::NameTaken : CreateResult::Failed;
}
}  // namespace korvel
