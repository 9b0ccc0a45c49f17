#pragma once
// Small dBase tables written and read back through the table layer, with
// short names for the values of their rows; tables built byte by byte; and
// a fixture that works on copies of the sample tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dbf_table.h"
#include "work_folder.h"

namespace korvel::test {

namespace fs = std::filesystem;

using Row = std::vector<Value>;

// The money-drop table as the server binds it, opened for writing.
inline std::unique_ptr<DbfTable> moneyDropsTable()
{
    auto t = std::make_unique<DbfTable>("tblMoneyDrops", "MONEYDROPS.DBF", DbfTable::Mode::ReadWrite);
    t->addTypedField("SESSION_NO", FieldType::Float);
    t->addTypedField("POS_NO", FieldType::SmallInt);
    t->addTypedField("DRAW_NO", FieldType::SmallInt);
    t->addTypedField("DECL_AMT", FieldType::Float);
    return t;
}

inline Value I(int64_t v) { return Value::of(v); }
inline Value F(double v) { return Value::of(v); }
inline Value T(std::string v) { return Value::of(std::move(v)); }
inline Value N() { return Value::null(); }  // a blank field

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

// Each test in a fresh working folder holding copies of the sample tables.
class FixtureTablesTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        for (const auto& e : fs::directory_iterator(DBF_FIXTURES)) fs::copy_file(e.path(), e.path().filename());
    }
};

// A dBase III file built byte by byte: fields as (name, letter, width, decimals),
// records as their bytes after the deletion flag.
struct RawField {
    std::string name;
    char type;
    int width, decimals;
};
inline std::string rawDbf(const std::vector<RawField>& fields, const std::vector<std::string>& records)
{
    int recLen = 1;
    for (const auto& f : fields) recLen += f.width;
    int hdrLen = 32 + 32 * static_cast<int>(fields.size()) + 1;
    std::string h(32, '\0');
    h[0] = 3;
    uint32_t n = static_cast<uint32_t>(records.size());
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(n >> (8 * i));
    h[8] = static_cast<char>(hdrLen & 0xFF);
    h[9] = static_cast<char>(hdrLen >> 8);
    h[10] = static_cast<char>(recLen & 0xFF);
    h[11] = static_cast<char>(recLen >> 8);
    for (const auto& f : fields) {
        std::string dsc(32, '\0');
        dsc.replace(0, f.name.size(), f.name);
        dsc[11] = f.type;
        dsc[16] = static_cast<char>(f.width);
        dsc[17] = static_cast<char>(f.decimals);
        h += dsc;
    }
    h += '\r';
    for (const auto& r : records) h += " " + r + std::string(static_cast<size_t>(recLen - 1) - r.size(), ' ');
    return h + '\x1a';
}

// Runs Debian's python (which has the dBase modules) and returns its output;
// empty when it cannot run.
inline std::string runPython(const std::string& script, int* status = nullptr)
{
    std::string cmd = "/usr/bin/python3 -c '" + script + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int st = pclose(p);
        if (status) *status = st;
    }
    return out;
}

}  // namespace korvel::test
