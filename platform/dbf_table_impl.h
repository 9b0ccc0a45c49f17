#pragma once
// Inside the dBase table layer: the state behind a DbfTable and what its
// sources (codec, scan, cursor, file operations) share. Not for other modules.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "dbf_table.h"
#include "text.h"
#include "xbase_expr.h"

namespace korvel {

constexpr char kEof = 0x1A;  // ends the records of a table file

// The field type a header's type letter, width and decimals give.
FieldType fieldTypeOf(char letter, int width, int decimals);
// Whether a typed field of one type binds a file field of the other
// (the integer types bind each other).
bool sameFieldFamily(FieldType a, FieldType b);

struct DbfTable::Impl {
    std::string component;
    std::string tableName;
    Mode mode;
    std::vector<Bound> bound;

    State state = State::Inactive;
    int fd = -1;
    std::string path;  // the file actually opened

    // The identity of the file opened, as the open found it.
    dev_t fileDev = 0;
    ino_t fileIno = 0;

    std::vector<FieldDef> defs;
    uint32_t headerLen = 0;
    uint32_t recLen = 0;
    uint32_t count = 0;  // records present

    std::string filterText;
    std::optional<XbaseExpr> filter;

    std::vector<char> buf;  // a window of records read at once
    uint32_t winFirst = 0, winCount = 0;

    int64_t cur = -1;  // current record index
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
    std::string rec;           // its bytes
    std::string editRec;       // the record being edited
    std::vector<bool> edited;  // per field: set in the current edit
    bool byteLocks = true;     // the folder's file system keeps them apart from flock

    [[noreturn]] void fail(const std::string& what) const { throw Error(component + ": " + what); }
    // A read of the file that failed with errno `err`.
    [[noreturn]] void failRead(int err) const;
    // A write that failed, with errno `err` or a reason of its own.
    [[noreturn]] void failWrite(int err) const;
    [[noreturn]] void failWrite(const std::string& why) const;

    void checkActive() const
    {
        if (state == State::Inactive) fail("Cannot perform this operation on a closed dataset");
    }

    void checkWritable() const
    {
        checkActive();
        if (mode == Mode::ReadOnly) fail("Cannot modify a read-only dataset");
        for (const FieldDef& f : defs) checkIntegerWidth(f);
        checkFoldersFile();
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

    // The file's field of that name, letter case ignored; -1 when absent.
    int findField(std::string_view name) const { return indexOfName(defs, name); }

    const FieldDef& def(std::string_view name) const
    {
        const int i = findField(name);
        if (i < 0) fail("Field '" + std::string(name) + "' not found");
        return defs[static_cast<size_t>(i)];
    }

    const char* current() const { return state == State::Edit ? editRec.data() : rec.data(); }

    bool passes(const char* r) const { return r[0] != '*' && (!filter || filter->matches(r)); }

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

    // dbf_scan.cpp
    // Reads records [first, first + n) into `to`; returns how many arrived. A file
    // that shrank since it was opened ends the records there; a read that
    // fails raises TableReadError.
    uint32_t readRecords(char* to, uint32_t first, uint32_t n);
    void orderSelectionBy(const char* recs, uint32_t n);
    // Visits every passing record in file order, reading the file a part at a
    // time into a buffer of the scan's own. A file shortened meanwhile ends
    // the scan with the records read so far.
    void forEachPassing(const std::function<void(const char* record)>& visit);

    // dbf_cursor.cpp
    const char* recordAt(uint32_t i, bool forward);
    bool seekForward(uint32_t from);
    bool seekBackward();
    bool moveToScannedEnd(bool toFirst);

    // dbf_file_ops.cpp
    class WriterLock;  // the writers' lock, held while a record and the header change
    void readHeader();
    uint32_t recordsPresent(uint32_t headerCount, off_t size) const;
    // What a write changes, kept to put the file back as it was when the
    // write fails: its length, its header and the bytes where the record goes.
    struct Undo {
        off_t size = 0;
        unsigned char header[8] = {};
        off_t keptAt = 0;
        std::string kept;
    };
    // Under the writers' lock, before a write: the file's size and header,
    // the record count as the file holds it now (another writer may have
    // appended). Refuses a file shorter than its header.
    Undo beginWrite();
    // Keeps the `n` bytes at `at` that the file holds (fewer past its end).
    void keep(Undo& undo, off_t at, size_t n) const;
    // Writes, or puts the file back as `undo` has it and raises.
    void writeOrUndo(const void* buf, size_t n, off_t at, const Undo& undo) const;
    void undoWrite(const Undo& undo) const;
    void bindTypedFields();

    // Whether the open file is still the folder's: DbfTable::foldersFileState;
    // checkFoldersFile fails unless it is.
    int foldersFileState() const;
    void checkFoldersFile() const;

    // dbf_field_codec.cpp
    void encode(const FieldDef& f, const Value& v, char* record) const;
};

}  // namespace korvel
