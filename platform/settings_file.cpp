#include "settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "errors.h"
#include "file_io.h"
#include "folder_names.h"
#include "little_endian.h"
#include "text.h"

namespace korvel {

namespace {

constexpr char kSignature[] = "ACS1";
constexpr double kVersion = 3.7;
constexpr double kMaxVersion = 3.7001;
constexpr int32_t kSlotStep = 1000;
constexpr int32_t kTextSize = 4096;
// Largest declared text size a file may give; far above the settings' own.
constexpr int32_t kMaxTextSize = 1 << 20;

// Storage and declared type codes of the three kinds of field the table uses.
constexpr uint8_t kStoreInt = 7, kDeclInt = 7;
constexpr uint8_t kStoreText = 3, kDeclText = 2;
constexpr uint8_t kStoreBool = 21, kDeclBool = 23;

// Numbers that name the item a failed read or write was busy with.
enum Item : int {
    ItemSignature = 10201,
    ItemVersion,
    ItemRecordCount,
    ItemHeaderRest,
    ItemTableName,
    ItemObjectCounter,
    ItemSequences,
    ItemFieldCount,
    ItemFieldName,
    ItemFieldDef,
    ItemConstraints,
    ItemIndexes,
    ItemPageStore,
    ItemPageFlags,
    ItemPages,
    ItemSlotState,
    ItemSlotBits,
    ItemRecord,
    ItemFile,
};

// Numbers in the error texts read the same whatever the process's locale:
// no C library formatting, which would follow it.
std::string withNative(const std::string& text, int native)
{
    char num[16];
    const auto r = std::to_chars(num, num + sizeof num, native);
    std::string n(num, r.ptr);
    if (n.size() < 5) n.insert(0, 5 - n.size(), ' ');  // right-aligned in five places
    return text + " - Native error: " + n;
}

// Versions in the error texts show two decimals.
std::string fixed2(double v)
{
    char buf[400];  // any double in fixed notation
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

class Writer {
public:
    std::string out;
    void bytes(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
    void u8(uint8_t v) { out.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) { appendLe(out, v, 2); }
    void i32(int32_t v) { appendLe(out, static_cast<uint32_t>(v), 4); }
    void i64(int64_t v) { appendLe(out, static_cast<uint64_t>(v), 8); }
    void f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        appendLe(out, bits, 8);
    }
    void zeros(size_t n) { out.append(n, '\0'); }
};

class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}
    const char* take(size_t n, int item)
    {
        if (s_.size() - pos_ < n) {
            size_t got = s_.size() - pos_;
            throw Error(withNative("Cannot read from stream. Position = " + std::to_string(pos_) +
                                       ", Stream size = " + std::to_string(s_.size()) +
                                       ", Block size = " + std::to_string(n) + ", Bytes Read = " + std::to_string(got),
                                   item));
        }
        const char* p = s_.data() + pos_;
        pos_ += n;
        return p;
    }
    uint8_t u8(int item) { return static_cast<uint8_t>(*take(1, item)); }
    uint16_t u16(int item) { return readLe16(take(2, item)); }
    int32_t i32(int item) { return readLeI32(take(4, item)); }
    int64_t i64(int item) { return static_cast<int64_t>(readLe(take(8, item), 8)); }
    double f64(int item)
    {
        uint64_t bits = readLe(take(8, item), 8);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }

private:
    const std::string& s_;
    size_t pos_ = 0;
};

// Bytes a field takes in a record; 0 for a kind the table cannot hold.
int recordWidth(const SettingsFieldDef& f)
{
    switch (f.storageType) {
    case kStoreInt: return 4;
    // The size comes from the file: checked before the arithmetic.
    case kStoreText: return f.declaredSize >= 0 && f.declaredSize <= kMaxTextSize ? f.declaredSize + 1 : 0;
    case kStoreBool: return 2;
    default: return 0;
    }
}

const char* kindName(uint8_t storageType)
{
    switch (storageType) {
    case kStoreInt: return "Integer";
    case kStoreText: return "String";
    case kStoreBool: return "Boolean";
    default: return "Unknown";
    }
}

// The record's fields, in the order a new file defines them: name, storage
// type, and the record member that holds the value (of the storage's kind).
struct RecordField {
    const char* name;
    uint8_t storage;
    std::optional<int32_t> SettingsRecord::*number = nullptr;    // kStoreInt
    std::optional<std::string> SettingsRecord::*text = nullptr;  // kStoreText
    std::optional<bool> SettingsRecord::*flag = nullptr;         // kStoreBool
};
const RecordField kRecordFields[] = {
    {"ServerFetchInterval", kStoreInt, &SettingsRecord::serverFetchInterval},
    {"POSFetchInterval", kStoreInt, &SettingsRecord::posFetchInterval},
    {"RedAlert", kStoreInt, &SettingsRecord::redAlert},
    {"POSMessage", kStoreText, nullptr, &SettingsRecord::posMessage},
    {"UseZB", kStoreBool, nullptr, nullptr, &SettingsRecord::useZB},
};

// The record field a file's field stands for, by name without regard to
// letter case; nullptr for a field the record does not have.
const RecordField* recordFieldNamed(std::string_view name)
{
    const int i = indexOfName(kRecordFields, name);
    return i < 0 ? nullptr : &kRecordFields[i];
}

// Writes the value of `e` in `r` to a cell of a field declared `size` long;
// false when the value is null (the cell stays zeros).
bool encodeCell(const RecordField& e, const SettingsRecord& r, int32_t size, Writer& cell)
{
    if (e.number && r.*e.number) {
        cell.i32(*(r.*e.number));
        return true;
    }
    if (e.text && r.*e.text) {
        const std::string& v = *(r.*e.text);
        cell.bytes(v.data(), std::min<size_t>(v.size(), static_cast<size_t>(size)));
        return true;
    }
    if (e.flag && r.*e.flag) {
        cell.u16(*(r.*e.flag) ? 1 : 0);
        return true;
    }
    return false;
}

// Reads the cell at `p` of a field declared `size` long into the member of `e`.
void decodeCell(const RecordField& e, const char* p, int32_t size, SettingsRecord& out)
{
    if (e.number) out.*e.number = readLeI32(p);
    if (e.text) out.*e.text = std::string(p, strnlen(p, static_cast<size_t>(size)));
    if (e.flag) out.*e.flag = (static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1])) != 0;
}

// Largest settings file read: far above the one record's 4.5 KB.
constexpr off_t kMaxFileSize = 1 << 20;

std::string writeError(size_t size)
{
    return withNative("Cannot write to stream. Position = " + std::to_string(size) +
                          ", Stream size = " + std::to_string(size) + ", Block size = 0, Bytes Write = 0",
                      ItemFile);
}

// Writes `data` over the existing file `path`, which keeps its owner, group
// and mode. The room is reserved first and a failed write puts the old
// content back, so no half-written file stays under the name.
void saveInPlace(const std::string& path, const std::string& data, const std::string& createError)
{
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize)) {
        ::close(fd);
        fd = -1;
    }
    // Exclusive: no load reads it half written, no other save writes it meanwhile.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) throw Error(createError);

    std::string before(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    (void)preadAll(fd, before.data(), before.size(), 0, got);  // what a failed read brought is kept
    before.resize(got);

    bool ok = data.size() <= before.size() || ::posix_fallocate(fd, 0, static_cast<off_t>(data.size())) == 0;
    ok = ok && pwriteAll(fd, data.data(), data.size(), 0) && ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 &&
         ::fsync(fd) == 0;
    if (!ok) {
        (void)pwriteAll(fd, before.data(), before.size(), 0);
        (void)!::ftruncate(fd, static_cast<off_t>(before.size()));
        ::close(fd);
        throw Error(writeError(data.size()));
    }
    ::close(fd);
}

}  // namespace

std::vector<SettingsFieldDef> makeSettingsFields(int64_t& counter)
{
    std::vector<SettingsFieldDef> f;
    for (const RecordField& e : kRecordFields) {
        SettingsFieldDef d;
        d.name = e.name;
        d.objectNumber = static_cast<int32_t>(++counter);
        d.storageType = e.storage;
        d.declaredType = e.storage == kStoreInt ? kDeclInt : e.storage == kStoreText ? kDeclText : kDeclBool;
        d.declaredSize = e.storage == kStoreText ? kTextSize : 0;
        f.push_back(std::move(d));
    }
    return f;
}

std::string encodeSettingsFile(const SettingsTableData& table, uint8_t compression, uint8_t level, int32_t sizeValue)
{
    // The body is always stored as it is, and a reader refuses a file that
    // says otherwise: such a file is never written.
    if (compression != 0)
        throw Error("Cannot save the table '" + table.tableName + "' with compression " + std::to_string(compression) +
                    ": only 0 (none) is supported");
    // The record layout follows the field definitions; each field holds the
    // record member of its name and kind, or stays null.
    std::vector<const RecordField*> member(table.fields.size());
    for (size_t i = 0; i < table.fields.size(); ++i) {
        const RecordField* e = recordFieldNamed(table.fields[i].name);
        member[i] = e && e->storage == table.fields[i].storageType ? e : nullptr;
    }

    Writer w;
    w.bytes(kSignature, 4);
    w.f64(kVersion);
    w.i64(static_cast<int64_t>(table.records.size()));
    w.zeros(16);
    w.i32(sizeValue);
    w.u8(compression);
    w.u8(level == 0 ? 1 : level);
    std::string name = table.tableName.substr(0, 255);
    w.u8(static_cast<uint8_t>(name.size()));
    w.bytes(name.data(), name.size());
    w.i64(table.objectCounter);

    w.i32(0);  // number sequences
    w.i32(static_cast<int32_t>(table.fields.size()));
    for (const SettingsFieldDef& f : table.fields) {
        std::string n = f.name.substr(0, 255);
        w.u8(static_cast<uint8_t>(n.size()));
        w.bytes(n.data(), n.size());
        w.i32(f.objectNumber);
        w.u8(f.storageType);
        w.u8(f.declaredType);
        w.i32(f.declaredSize);
        w.u8(0);    // type of the default value
        w.u8(255);  // no default value
    }
    w.i32(0);  // constraints
    w.i32(0);  // indexes
    // Index page store: empty.
    w.i32(0);
    w.i32(0);
    w.i32(50);
    w.u16(4096);
    w.u16(0);
    w.i32(0);
    w.i32(0);
    w.i32(0);

    const size_t n = table.records.size();
    if (n > 0) {
        int32_t capacity = static_cast<int32_t>((n + kSlotStep - 1) / kSlotStep * kSlotStep);
        w.i32(capacity);
        w.u8(255);
        w.i32(0);
        w.i32(static_cast<int32_t>(n - 1));
        w.zeros((capacity + 7) / 8);  // every slot holds its record

        size_t flagBytes = (table.fields.size() + 7) / 8;
        for (const SettingsRecord& r : table.records) {
            std::string rec(flagBytes, '\0');
            for (size_t i = 0; i < table.fields.size(); ++i) {
                const SettingsFieldDef& f = table.fields[i];
                std::string cell(static_cast<size_t>(recordWidth(f)), '\0');
                Writer cw;
                const bool has = member[i] && encodeCell(*member[i], r, f.declaredSize, cw);
                cell.replace(0, std::min(cw.out.size(), cell.size()), cw.out.substr(0, cell.size()));
                if (!has) rec[i / 8] = static_cast<char>(rec[i / 8] | (1 << (i % 8)));
                rec += cell;
            }
            w.bytes(rec.data(), rec.size());
        }
    }
    return std::move(w.out);
}

SettingsTableData decodeSettingsFile(const std::string& bytes)
{
    Reader r(bytes);
    std::string sig(r.take(4, ItemSignature), 4);
    if (sig != kSignature) throw Error(withNative("Invalid signature = " + sig + ". Should be " + kSignature, 10161));
    double version = r.f64(ItemVersion);
    if (!(version <= kMaxVersion) || !(version >= 1.020001)) {
        int native = !(version <= kMaxVersion) ? 10162 : version < 1.0001 ? 10443 : version < 1.010001 ? 10454 : 10455;
        throw Error(
            withNative("Invalid version number = " + fixed2(version) + ". Should be " + fixed2(kVersion), native));
    }
    int64_t count = r.i64(ItemRecordCount);
    r.take(16, ItemHeaderRest);
    r.i32(ItemHeaderRest);
    uint8_t compression = r.u8(ItemHeaderRest);
    r.u8(ItemHeaderRest);
    uint8_t nameLen = r.u8(ItemHeaderRest);
    if (compression != 0) throw Error(withNative("Compressed settings files are not supported", ItemHeaderRest));

    SettingsTableData t;
    t.tableName.assign(r.take(nameLen, ItemTableName), nameLen);
    t.objectCounter = r.i64(ItemObjectCounter);

    int32_t sequences = r.i32(ItemSequences);
    if (sequences != 0) throw Error(withNative("Numbered fields are not supported", ItemSequences));
    int32_t fieldCount = r.i32(ItemFieldCount);
    for (int32_t i = 0; i < fieldCount; ++i) {
        SettingsFieldDef f;
        uint8_t len = r.u8(ItemFieldName);
        f.name.assign(r.take(len, ItemFieldName), len);
        f.objectNumber = r.i32(ItemFieldDef);
        f.storageType = r.u8(ItemFieldDef);
        f.declaredType = r.u8(ItemFieldDef);
        f.declaredSize = r.i32(ItemFieldDef);
        r.u8(ItemFieldDef);
        uint8_t noDefault = r.u8(ItemFieldDef);
        if (noDefault == 0 || recordWidth(f) <= 0)
            throw Error(withNative("Field '" + f.name + "' of this kind is not supported", ItemFieldDef));
        t.fields.push_back(std::move(f));
    }
    if (r.i32(ItemConstraints) != 0) throw Error(withNative("Constraints are not supported", ItemConstraints));
    if (r.i32(ItemIndexes) != 0) throw Error(withNative("Indexes are not supported", ItemIndexes));
    int32_t pages = r.i32(ItemPageStore);
    r.take(8, ItemPageStore);
    uint16_t pageSize = r.u16(ItemPageStore);
    r.take(6, ItemPageStore);
    int32_t flags = r.i32(ItemPageStore);
    r.i32(ItemPageStore);
    if (pages < 0 || flags < 0) throw Error(withNative("Invalid index page store", ItemPageStore));
    r.take((static_cast<size_t>(flags) + 7) / 8, ItemPageFlags);
    r.take(static_cast<size_t>(pages) * pageSize, ItemPages);

    std::vector<size_t> offset(t.fields.size());
    size_t width = (t.fields.size() + 7) / 8;
    for (size_t i = 0; i < t.fields.size(); ++i) {
        offset[i] = width;
        width += static_cast<size_t>(recordWidth(t.fields[i]));
    }
    // Records stand in slot order; a slot whose bit is set held a deleted record.
    std::vector<const char*> raw;
    if (count > 0) {
        int32_t capacity = r.i32(ItemSlotState);
        r.u8(ItemSlotState);
        r.i32(ItemSlotState);
        r.i32(ItemSlotState);
        if (capacity < 0) throw Error(withNative("Invalid slot state", ItemSlotState));
        const char* bits = r.take((static_cast<size_t>(capacity) + 7) / 8, ItemSlotBits);
        // Every slot takes its record's bytes of the file, so the file's size
        // bounds the records; a table without fields has none to read.
        if (width == 0) throw Error(std::string("Field '") + kRecordFields[0].name + "' not found");
        for (int64_t slot = 0; static_cast<int64_t>(raw.size()) < count; ++slot) {
            const char* rec = r.take(width, ItemRecord);
            if (slot < capacity && (bits[slot / 8] >> (slot % 8) & 1)) continue;
            raw.push_back(rec);
        }
    }

    // Map the file's fields onto the record by name, letter case ignored, as
    // the table layer binds typed fields.
    constexpr size_t kFields = std::size(kRecordFields);
    size_t column[kFields];
    for (size_t m = 0; m < kFields; ++m) {
        const RecordField& e = kRecordFields[m];
        const int i = indexOfName(t.fields, e.name);
        if (i < 0) throw Error(std::string("Field '") + e.name + "' not found");
        column[m] = static_cast<size_t>(i);
        const SettingsFieldDef& f = t.fields[column[m]];
        if (f.storageType != e.storage)
            throw Error(std::string("Type mismatch for field '") + e.name + "', expecting: " + kindName(e.storage) +
                        " actual: " + kindName(f.storageType));
    }

    for (const char* rec : raw) {
        SettingsRecord out;
        for (size_t m = 0; m < kFields; ++m) {
            const size_t c = column[m];
            if ((rec[c / 8] >> (c % 8) & 1) == 0)  // the field's null bit is clear
                decodeCell(kRecordFields[m], rec + offset[c], t.fields[c].declaredSize, out);
        }
        t.records.push_back(std::move(out));
    }
    return t;
}

std::string readSettingsFile(const std::string& path)
{
    const std::string openError = withNative("Cannot open file. FileName = " + path + ", Mode = 32", 10105);
    // Never blocks on a FIFO; only a regular file of a sane size is read.
    int fd = openExisting(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Why the file cannot be opened (no rights, an I/O error of a share), but
    // for a file that is gone or the wrong kind of entry.
    if (fd < 0 && errno != ENOENT && errno != ELOOP && errno != ENXIO)
        throw Error(openError + "\r" + systemText(errno));
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize)) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) throw Error(openError);
    // A save writing the file in place holds it exclusively, as a load
    // fails while another program saves.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        throw Error(openError);
    }
    std::string data;
    const int err = readAll(fd, data, static_cast<size_t>(kMaxFileSize));
    ::close(fd);
    if (err == EFBIG) throw Error(openError);  // grew while read
    if (err != 0)
        throw Error(withNative("Cannot read from stream. Position = " + std::to_string(data.size()) +
                                   ", Stream size = " + std::to_string(st.st_size) +
                                   ", Block size = " + std::to_string(kReadAllBlock) + ", Bytes Read = 0",
                               ItemFile));
    return data;
}

void saveSettingsFile(const std::string& path, const SettingsTableData& table, uint8_t compression, uint8_t level,
                      int32_t sizeValue)
{
    const std::string data = encodeSettingsFile(table, compression, level, sizeValue);
    const std::string createError = withNative("Cannot create file. FileName = " + path, 10104);
    struct stat old {};
    std::string target;
    try {
        target = existingName(path, &old);  // the existing file, whatever its letter case
    } catch (const LookupError& e) {
        throw Error(createError + "\r" + systemText(e.err()));  // nothing is written on a guess
    }
    const bool hasOld = !target.empty();
    if (!hasOld) target = path;
    if (hasOld && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) throw Error(createError);

    // The new content goes to a temporary file beside the target, which then
    // replaces the target in one step, with the old file's mode and, where
    // the file system lets us, its owner and group.
    const NewFileResult r = writeNewFile(target, target, Placement::Replace, true, [&](int fd, const std::string&) {
        if (hasOld && S_ISREG(old.st_mode)) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            (void)::fchmod(fd, old.st_mode & 0777);
        }
        size_t done = 0;
        if (writeAll(fd, data.data(), data.size(), done) != 0)
            throw Error(withNative("Cannot write to stream. Position = " + std::to_string(done) +
                                       ", Stream size = " + std::to_string(done) +
                                       ", Block size = " + std::to_string(data.size() - done) + ", Bytes Write = 0",
                                   ItemFile));
        return 0;
    });
    switch (r.step) {
    case NewFileResult::Done: return;
    case NewFileResult::Create:
        if (hasOld && (r.err == EACCES || r.err == EPERM || r.err == EROFS))
            return saveInPlace(target, data, createError);
        throw Error(createError);
    case NewFileResult::Write: throw Error(writeError(data.size()));
    case NewFileResult::Place:
        // A sticky or closed folder refuses to replace another user's file;
        // the file itself may still be ours to write.
        if (hasOld && (r.err == EACCES || r.err == EPERM)) return saveInPlace(target, data, createError);
        throw Error(createError);
    }
}

}  // namespace korvel
