#pragma once
// Small dBase tables written and read back through the table layer, with
// short names for the values of their rows.
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf_table.h"

namespace korvel::test {

using Row = std::vector<Value>;

inline Value I(int64_t v) { return Value::of(v); }
inline Value F(double v) { return Value::of(v); }
inline Value T(std::string v) { return Value::of(std::move(v)); }
inline Value N() { return Value::null(); }

// Creates `name` in the working folder with `fields` and appends `rows`.
inline void writeTable(const std::string& name, const std::vector<FieldSpec>& fields, const std::vector<Row>& rows)
{
    if (!DbfTable::create("./" + name, fields)) throw std::runtime_error("cannot create " + name);
    DbfTable t("fixture", name, DbfTable::Mode::ReadWrite);
    t.open();
    for (const Row& r : rows) t.appendRecord(r);
    t.close();
}

// Every record of a table, every field decoded.
inline std::vector<Row> readTable(const std::string& name)
{
    DbfTable t("reader", name, DbfTable::Mode::ReadOnly);
    t.open();
    std::vector<Row> rows;
    t.scan([&](const char* rec) {
        Row r;
        for (const FieldDef& f : t.fieldDefs()) r.push_back(decodeField(f, rec));
        rows.push_back(std::move(r));
    });
    return rows;
}

}  // namespace korvel::test
