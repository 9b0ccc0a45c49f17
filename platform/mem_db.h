#pragma once
// The program's in-memory SQL database: memory tables re-created as copies of
// dBase tables, and queries whose result rows are kept until the next run.
#include <string>
#include <string_view>
#include <vector>

#include "dbf_table.h"

struct sqlite3;

namespace korvel {

class MemDatabase {
public:
    MemDatabase();  // one in-memory SQLite connection
    ~MemDatabase();
    MemDatabase(const MemDatabase&) = delete;
    MemDatabase& operator=(const MemDatabase&) = delete;

    sqlite3* handle() const { return db_; }
    void exec(const std::string& sql);  // raises Error with the engine's message

private:
    sqlite3* db_ = nullptr;
};

// Quotes an identifier for SQL, so that no name taken from a file can change
// what a statement does.
std::string quoteIdent(std::string_view name);

// A copy into memory holds at most this many rows: far more than any store's
// session, and few enough that a damaged or sparse file whose header counts
// millions of records cannot fill the machine's memory.
constexpr size_t kMaxCopyRows = 2'000'000;

// ImportTable: re-creates memory table `name` with every field of `source`'s
// file and copies the passing records of `source` (under its selection, in
// record order); only the source's typed fields receive values, the others stay
// null. Errors inside the copy are gathered and returned; the source goes back
// to the record it stood on. Two are raised instead, and the memory table then
// keeps its former rows: a read of the source that fails (TableReadError), and
// a copy of more than `maxRows` rows.
std::string importTable(MemDatabase& db, const std::string& name, DbfTable& source, size_t maxRows = kMaxCopyRows);

// A query whose result rows are computed at open() and kept until close().
class MemQuery {
public:
    MemQuery(MemDatabase& db, std::string sql);
    void open();  // runs the SQL; raises Error and stays closed on failure
    void close();
    bool active() const { return active_; }

    const std::vector<std::string>& columns() const { return columns_; }
    int columnIndex(std::string_view name) const;  // letter case ignored; -1 when absent
    int rowCount() const { return static_cast<int>(rows_.size()); }
    const Value& at(int row, int col) const { return rows_[row][col]; }

    // Cursor: first row, next row, end of rows; the current row index, -1 when none.
    bool first();
    bool next();
    bool eof() const;
    int current() const { return cur_; }
    void setCurrent(int row);
    // Field of the current row by name; raises Error "Field '%s' not found".
    const Value& field(std::string_view name) const;

private:
    MemDatabase& db_;
    std::string sql_;
    bool active_ = false;
    std::vector<std::string> columns_;
    std::vector<std::vector<Value>> rows_;
    int cur_ = -1;
    bool eof_ = true;
};

}  // namespace korvel
