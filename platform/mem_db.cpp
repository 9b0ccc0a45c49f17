#include "mem_db.h"

#include <sqlite3.h>

#include <algorithm>

#include "errors.h"
#include "text.h"

namespace korvel {

namespace {

// SQL column type of a field, by its type.
const char* sqlType(FieldType t)
{
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Boolean: return "INTEGER";
    case FieldType::Float: return "REAL";
    case FieldType::Blob: return "BLOB";
    default: return "TEXT";
    }
}

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            throw Error(sqlite3_errmsg(db));
        if (!stmt_) throw Error("Empty SQL statement");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

void bindValue(sqlite3_stmt* stmt, int index, const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Null: sqlite3_bind_null(stmt, index); break;
    case Value::Kind::Int: sqlite3_bind_int64(stmt, index, v.i); break;
    case Value::Kind::Float: sqlite3_bind_double(stmt, index, v.f); break;
    case Value::Kind::Text:
        sqlite3_bind_text(stmt, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
        break;
    }
}

Value columnValue(sqlite3_stmt* stmt, int col)
{
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: return Value::of(static_cast<int64_t>(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT: return Value::of(sqlite3_column_double(stmt, col));
    case SQLITE_NULL: return Value::null();
    default: {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        return Value::of(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col))));
    }
    }
}

// Rows stored by one INSERT statement during a copy: running a statement once
// per batch instead of once per row makes the copy several times faster.
constexpr size_t kBatchRows = 32;

// A copy that passes its bound of rows.
class TooManyRows : public Error {
public:
    using Error::Error;
};

void addError(std::string& errors, const std::string& message)
{
    if (!errors.empty()) errors += '\n';
    errors += message;
}

}  // namespace

MemDatabase::MemDatabase()
{
    // No count of the engine's memory use is kept (nothing reads it): every
    // allocation of a copy or a query is cheaper without it. Only possible
    // before the engine's first use in the process; later calls change nothing.
    static const bool noMemoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)noMemoryCount;
    // Only the thread that made the connection uses it: no locking per call.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(":memory:", &db_, flags, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(msg);
    }
}

MemDatabase::~MemDatabase() { sqlite3_close_v2(db_); }

void MemDatabase::exec(const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw Error(msg);
    }
}

std::string quoteIdent(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string importTable(MemDatabase& db, const std::string& name, DbfTable& source, size_t maxRows)
{
    std::string errors;
    sqlite3* h = db.handle();
    const std::string table = quoteIdent(name);
    const std::vector<FieldDef>& defs = source.fieldDefs();

    // Only the fields the source types receive values; the others stay null.
    std::vector<const FieldDef*> typed;
    std::vector<const DbfTable::Bound*> bound;
    for (const DbfTable::Bound& b : source.typedFields())
        if (b.def >= 0 && b.def < static_cast<int>(defs.size())) {
            typed.push_back(&defs[b.def]);
            bound.push_back(&b);
        }

    std::string create = "CREATE TABLE " + table + " (";
    for (size_t i = 0; i < defs.size(); ++i)
        create += (i ? ", " : "") + quoteIdent(defs[i].name) + " " + sqlType(defs[i].type);
    create += ")";
    // INSERT of `rows` rows at once; a source without typed fields adds empty rows one by one.
    const size_t perRow = typed.size();
    const size_t maxParams = static_cast<size_t>(std::max(1, sqlite3_limit(h, SQLITE_LIMIT_VARIABLE_NUMBER, -1)));
    const size_t batchRows = perRow == 0 ? 1 : std::clamp<size_t>(maxParams / perRow, 1, kBatchRows);
    auto insertSql = [&](size_t rows) {
        if (perRow == 0) return "INSERT INTO " + table + " DEFAULT VALUES";
        std::string columns, row;
        for (size_t i = 0; i < perRow; ++i) {
            columns += (i ? ", " : "") + quoteIdent(typed[i]->name);
            row += (i ? ", ?" : "(?");
        }
        row += ")";
        std::string sql = "INSERT INTO " + table + " (" + columns + ") VALUES " + row;
        for (size_t r = 1; r < rows; ++r) sql += ", " + row;
        return sql;
    };

    // One transaction per copy: a table that cannot be created anew keeps its old rows.
    try {
        db.exec("BEGIN");
    } catch (const std::exception& e) {
        addError(errors, e.what());
        return errors;
    }
    try {
        db.exec("DROP TABLE IF EXISTS " + table);
        db.exec(create);
    } catch (const std::exception& e) {
        addError(errors, e.what());
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        return errors;
    }

    const DbfTable::Bookmark remembered = source.bookmark();
    auto goBack = [&] {
        if (remembered.firstPassing || remembered.recNo != 0) {
            try {
                source.goToBookmark(remembered);
            } catch (...) {}
        }
    };
    try {
        Statement one(h, insertSql(1));
        Statement batch(h, insertSql(batchRows));
        std::vector<Value> values(batchRows * perRow);  // the rows read and not stored yet
        size_t held = 0, copied = 0;
        auto storeRow = [&](size_t row) {
            for (size_t i = 0; i < perRow; ++i) bindValue(one.get(), static_cast<int>(i + 1), values[row * perRow + i]);
            if (sqlite3_step(one.get()) != SQLITE_DONE) addError(errors, sqlite3_errmsg(h));  // row left out
            sqlite3_reset(one.get());
        };
        // A full batch goes in one statement; a short last batch, or a batch
        // that fails, row by row, so only a row that cannot be stored is left out.
        auto storeHeld = [&] {
            bool stored = false;
            if (held == batchRows && batchRows > 1) {
                for (size_t k = 0; k < values.size(); ++k) bindValue(batch.get(), static_cast<int>(k + 1), values[k]);
                stored = sqlite3_step(batch.get()) == SQLITE_DONE;
                sqlite3_reset(batch.get());
            }
            for (size_t row = 0; !stored && row < held; ++row) storeRow(row);
            held = 0;
        };
        try {
            source.scan([&](const char* record) {
                if (++copied > maxRows)
                    throw TooManyRows(source.componentName() + ": Unable to copy table " + source.filePath() +
                                      " into memory: more than " + std::to_string(maxRows) + " records");
                for (size_t i = 0; i < perRow; ++i)
                    values[held * perRow + i] = decodeTyped(*bound[i], *typed[i], record);
                if (++held == batchRows) storeHeld();
            });
        } catch (const TableReadError&) {
            throw;
        } catch (const TooManyRows&) {
            throw;
        } catch (const std::exception& e) {
            addError(errors, e.what());  // the copy ends with the rows read so far
        }
        storeHeld();
    } catch (const TableReadError&) {
        // Nothing is taken from a copy that could not read its source.
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        goBack();
        throw;
    } catch (const TooManyRows&) {
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        goBack();
        throw;
    } catch (const std::exception& e) {
        addError(errors, e.what());
    }
    try {
        db.exec("COMMIT");
    } catch (const std::exception& e) {
        addError(errors, e.what());
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    goBack();
    return errors;
}

MemQuery::MemQuery(MemDatabase& db, std::string sql) : db_(db), sql_(std::move(sql)) {}

void MemQuery::open()
{
    if (active_) return;
    sqlite3* h = db_.handle();
    Statement st(h, sql_);
    const int n = sqlite3_column_count(st.get());
    std::vector<std::string> columns;
    columns.reserve(n);
    for (int c = 0; c < n; ++c) {
        const char* name = sqlite3_column_name(st.get(), c);
        columns.emplace_back(name ? name : "");
    }
    std::vector<std::vector<Value>> rows;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        std::vector<Value>& row = rows.emplace_back();
        row.reserve(n);
        for (int c = 0; c < n; ++c) row.push_back(columnValue(st.get(), c));
    }
    if (rc != SQLITE_DONE) throw Error(sqlite3_errmsg(h));

    columns_ = std::move(columns);
    rows_ = std::move(rows);
    active_ = true;
    first();
}

void MemQuery::close()
{
    active_ = false;
    rows_.clear();
    cur_ = -1;
    eof_ = true;
}

int MemQuery::columnIndex(std::string_view name) const { return indexOfName(columns_, name); }

bool MemQuery::first()
{
    cur_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
    return !eof_;
}

bool MemQuery::next()
{
    if (cur_ + 1 < rowCount()) {
        ++cur_;
        eof_ = false;
    } else {
        eof_ = true;  // stays on the last row
    }
    return !eof_;
}

bool MemQuery::eof() const { return !active_ || eof_; }

void MemQuery::setCurrent(int row)
{
    if (row >= 0 && row < rowCount()) {
        cur_ = row;
        eof_ = false;
    }
}

const Value& MemQuery::field(std::string_view name) const
{
    static const Value kNull;
    int c = columnIndex(name);
    if (c < 0) throw Error("Field '" + std::string(name) + "' not found");
    if (cur_ < 0 || cur_ >= rowCount()) return kNull;
    return rows_[cur_][c];
}

}  // namespace korvel
