// The dBase writer on any bytes: open the table for writing, edit and post
// the first record with values of every kind in every field, append records
// of each kind of value, empty the table and append again, reading back
// between the steps.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/dbf_table.h"
#include "platform/errors.h"

using namespace korvel;

namespace {

const std::vector<Value>& values()
{
    static const std::vector<Value> v = {
        Value::null(),
        Value::of(0),
        Value::of(1),
        Value::of(-1),
        Value::of(int64_t{123456789}),
        Value::of(int64_t{1} << 40),
        Value::of(std::numeric_limits<int64_t>::min()),
        Value::of(0.5),
        Value::of(-12.345),
        Value::of(1e200),
        Value::of(-1e-200),
        Value::of(std::numeric_limits<double>::infinity()),
        Value::of(std::nan("")),
        Value::of(std::string()),
        Value::of(std::string("42")),
        Value::of(std::string("-3.25")),
        Value::of(std::string("T")),
        Value::of(std::string("not a number")),
        Value::of(std::string(300, '9')),
    };
    return v;
}

template <class F>
void attempt(F&& step)
{
    try {
        step();
    } catch (const Error&) {
        // A refused write is a sound answer; the next step goes on.
    }
}

void readBack(DbfTable& t)
{
    const int n = t.recordCount();
    int visited = 0;
    t.scan([&](const char* rec) {
        ++visited;
        for (const FieldDef& f : t.fieldDefs()) (void)decodeField(f, rec).asText();
    });
    if (visited != n) fuzz::broken("a scan visits another number of records than the count");
}

void writeTable(const std::string& path)
{
    DbfTable t("tblFuzz", path, DbfTable::Mode::ReadWrite);
    t.open();
    const std::vector<FieldDef> defs = t.fieldDefs();
    const size_t nFields = std::min<size_t>(defs.size(), 32);

    if (t.first()) {
        for (size_t i = 0; i < nFields; ++i)
            for (const Value& v : values()) {
                attempt([&] {
                    t.edit();
                    t.setValue(defs[i].name, v);
                    t.post();
                });
                t.cancel();
            }
        readBack(t);
    }

    for (const Value& v : values()) {
        attempt([&] { t.appendRecord(std::vector<Value>(defs.size(), v)); });
        // The record just appended, edited again through a selection.
        attempt([&] {
            t.setFilter("");
            if (!t.last()) return;
            t.edit();
            t.setValue(defs[0].name, v);
            t.post();
        });
    }
    attempt([&] { t.appendRecord({}); });
    readBack(t);

    bool emptied = false;
    attempt([&] {
        t.zap();
        emptied = true;
    });
    if (emptied) {
        if (t.recordCount() != 0) fuzz::broken("records left after emptying the table");
        attempt([&] { t.appendRecord({values()[2]}); });
        readBack(t);
    }
    t.close();

    // What was written opens again.
    DbfTable again("tblFuzzAgain", path, DbfTable::Mode::ReadOnly);
    again.open();
    readBack(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz::scratchPath("FUZZ.DBF");
    fuzz::putFile(path, data, size);
    try {
        writeTable(path);
    } catch (const Error&) {
        // A refused file is a sound answer.
    }
    return 0;
}
