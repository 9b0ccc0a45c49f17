#pragma once
// dBase (.DBF) tables of the working folder: open shared, typed fields bound
// by name, selection by xBase expression, reads, appends, edits and zap.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"

namespace korvel {

// A table's file could not be read. Nothing is decided from such a read:
// the operation that met it fails, and a copy into memory raises it too.
class TableReadError : public Error {
public:
    using Error::Error;
};

// Field types of typed fields; a typed field binds a file field of the same
// family (fieldTypeName names them in the binding errors).
enum class FieldType { SmallInt, Integer, Float, String, Boolean, Date, Memo, Blob };

// "SmallInt", "Integer", "Float", "String", "Boolean", "Date", "Memo", "Blob".
const char* fieldTypeName(FieldType t);

// A field of the file, as its header describes it.
struct FieldDef {
    std::string name;    // as the file spells it
    char dbfType = 'C';  // 'C', 'N', 'F', 'I', 'L', 'D', 'M', 'B', 'G', 'P'
    int width = 0;
    int decimals = 0;
    int offset = 0;                      // byte offset inside the record (the deletion flag is byte 0)
    FieldType type = FieldType::String;  // by the type-letter/width/decimals rule
};

// A value read from or written to a field: null, an integer, a float or text.
struct Value {
    enum class Kind { Null, Int, Float, Text } kind = Kind::Null;
    int64_t i = 0;
    double f = 0;
    std::string s;

    static Value null() { return {}; }
    static Value of(int64_t v)
    {
        Value x;
        x.kind = Kind::Int;
        x.i = v;
        return x;
    }
    static Value of(int v) { return of(static_cast<int64_t>(v)); }
    static Value of(double v)
    {
        Value x;
        x.kind = Kind::Float;
        x.f = v;
        return x;
    }
    static Value of(std::string v)
    {
        Value x;
        x.kind = Kind::Text;
        x.s = std::move(v);
        return x;
    }
    bool isNull() const { return kind == Kind::Null; }
    double asFloat() const;      // null -> 0
    int64_t asInt() const;       // null -> 0, floats rounded to nearest
    std::string asText() const;  // null -> ""
};

// Field to create in a new table (CreateField).
struct FieldSpec {
    std::string name;
    char type = 'N';
    int width = 0;
    int decimals = 0;
};

// Decodes a field's bytes of a raw record by the typed-value rules:
// text without trailing blanks (all blanks/control characters: null), numbers
// null when blank and 0 when not a number; SmallInt/Integer as Int, Float as Float.
Value decodeField(const FieldDef& def, const char* record);

class DbfTable {
public:
    enum class Mode { ReadOnly, ReadWrite };
    enum class State { Inactive, Browse, Edit };

    // componentName prefixes the field-binding errors ("tblDraw: Field 'X' not found").
    DbfTable(std::string componentName, std::string tableName, Mode mode);
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    // Typed fields, declared before the first open and checked at every open.
    void addTypedField(std::string name, FieldType type, int size = 0);
    // Typed fields as bound at the last open (name as declared, file's definition).
    struct Bound {
        std::string name;
        FieldType type;
        int def = -1;  // index into fieldDefs()
        int size = 0;  // declared text size; 0: the file's width
    };
    const std::vector<Bound>& typedFields() const;

    const std::string& componentName() const;
    const std::string& tableName() const;
    // Refused on an open table ("Cannot perform this operation on an open table");
    // the name it already has changes nothing.
    void setTableName(const std::string& name);
    // "./" + table name, with ".DBF" appended when the name has no extension.
    std::string filePath() const;

    // Opens shared; the file name is matched without regard to letter case.
    // Opening an open table does nothing. The table holds the records its
    // header counts, as far as the file holds them whole; records past that
    // count are taken while each begins with a deletion flag (' ' or '*'), as
    // those of a writer that has not updated the header yet do. The first that
    // does not (the end-of-file byte, the zeros of a sparse tail) ends them.
    void open();
    void close();  // discards an unposted edit
    bool active() const;
    State state() const;

    const std::vector<FieldDef>& fieldDefs() const;
    int fieldIndex(std::string_view name) const;  // letter case ignored; -1 when absent

    // Selection: an xBase expression limits moves, reads, counts and scans.
    // An empty text clears it. After setting it the table stands on the first
    // passing record. An expression that cannot be evaluated raises an error
    // naming it. On a closed table setting or clearing does nothing.
    void setFilter(std::string_view expr);
    const std::string& filter() const;

    int recordCount();  // records passing the selection (deleted ones never pass); 0 when closed
    bool first();       // false when no record passes
    bool last();
    bool next();
    bool eof() const;                // no current record
    uint32_t recNo() const;          // 1-based physical record number of the current record, 0 when none
    void goToRecNo(uint32_t recNo);  // back to a remembered record (ignored when it is gone)
    // Where the table stands, to come back to after a scan; a selection whose
    // first passing record nothing has needed yet is not looked up for it.
    struct Bookmark {
        uint32_t recNo = 0;
        bool firstPassing = false;
    };
    Bookmark bookmark() const;
    void goToBookmark(const Bookmark& b);

    // Current record. Typed reads by the value rules; null when there is no current record.
    Value value(std::string_view field) const;
    int32_t getLong(std::string_view field) const;        // as a 32-bit integer (blank/not a number: 0)
    std::string getString(std::string_view field) const;  // full width, untrimmed

    // Visits every passing record in file order with its raw bytes.
    // Memory stays flat: records are read in chunks, never all at once.
    // Every read of the file (moves, counts, scans, reads of the current
    // record) raises TableReadError when the file cannot be read.
    void scan(const std::function<void(const char* record)>& visit);

    // Writing (tables opened ReadWrite).
    // Appends one record: values in field order (missing ones blank), posted at once.
    // An append or post that fails leaves the file as it was: its length, its
    // header and the bytes it had where the record went. Both refuse a file
    // shorter than its header, and a post the record it no longer holds.
    void appendRecord(const std::vector<Value>& values);
    void edit();                                            // current record -> Edit state
    void setValue(std::string_view field, const Value& v);  // in Edit state
    void post();                                            // writes the edited record
    void cancel();
    // Empties the file; needs it to itself, fails with an error while another
    // process holds it. The table is open and empty afterwards.
    void zap();

    // Claims the open table for this program until it closes: false when
    // another open of the file, in this or another process, holds the claim.
    // Readers and writers are not hindered by it. On an NFS share, where
    // such claims would meet every opener's shared lock, it always succeeds.
    bool claimSoleUse();
    // The open table's file system, as the mount table names it ("nfs4",
    // "fuse.sshfs"), when its locks (the claim, the writers' lock) stay on
    // this machine; "" when they reach every machine that uses the file.
    std::string localLockFileSystem() const;

    // For a table kept open between uses: 0 while its file is still the one
    // the folder holds under its name (same device and inode) and its handle
    // answers; kReplaced when the name now holds another file or none (a
    // restore from a backup, a delete); else the errno with which the handle
    // failed (EIO, ESTALE, ENOTCONN, EBADF: a share that went away). Every
    // write checks it first and fails with an error unless it is 0, so
    // nothing is stored where nobody reads it.
    static constexpr int kReplaced = -1;
    int foldersFileState() const;
    // Closes the table and opens it again by its name; raises the open's
    // error, the table then being closed. A claim is not taken again.
    void reopen();

    // CreateNew/CreateField/CreateExec: writes a new table file holding
    // `records` (values in field order). The file appears under its name only
    // when complete (replacing one of that name) and is never written through
    // a link. Returns false when it cannot be created; nothing is left behind.
    static bool create(const std::string& path, const std::vector<FieldSpec>& fields,
                       const std::vector<std::vector<Value>>& records = {});
    // As create, but never replaces: when an entry of that name exists or
    // appears meanwhile (another program creating it at the same moment),
    // nothing is written and the entry stays as it is.
    enum class CreateResult { Created, NameTaken, Failed };
    static CreateResult createNew(const std::string& path, const std::vector<FieldSpec>& fields,
                                  const std::vector<std::vector<Value>>& records = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// decodeField for a typed field: text longer than its declared size is cut to it,
// in every copy as in a read through the table.
Value decodeTyped(const DbfTable::Bound& typed, const FieldDef& def, const char* record);

}  // namespace korvel
