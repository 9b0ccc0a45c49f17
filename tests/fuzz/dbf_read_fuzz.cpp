// The dBase reader on any bytes: open the table, then under no selection and
// under selections of every kind over its fields, count, move and read every
// field every way; then bind each field as a typed field and read again.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/dbf_table.h"
#include "platform/errors.h"

using namespace korvel;

namespace {

// Selections over one field (%1) or two (%2), of each form the parser knows.
const char* const kSelections[] = {
    "%1 = 1",
    "%1 <> 0",
    "%1 >= -5 AND %1 < 100.5",
    "%1 = 1 OR %1 = 2 OR %1 > 1000",
    "NOT %1 > 3",
    ".NOT. EMPTY(%1)",
    "EMPTY(%1) .OR. %1 # 7",
    "(%1 <= 0) .AND. (%1 != 2)",
    "%1 == -0.5 AND (%1 = 1 OR %1 = -1) AND %2 >= 0",
    "%1 > %2",
    "%1 = %2 OR EMPTY(%2)",
};

// One pass: a field name may itself hold "%1".
std::string fill(std::string_view form, const std::string& a, const std::string& b)
{
    std::string out;
    for (size_t i = 0; i < form.size(); ++i) {
        if (form[i] == '%' && i + 1 < form.size() && (form[i + 1] == '1' || form[i + 1] == '2')) {
            out += form[++i] == '1' ? a : b;
            continue;
        }
        out += form[i];
    }
    return out;
}

void readField(DbfTable& t, const FieldDef& f)
{
    (void)t.value(f.name).asText();
    (void)t.getLong(f.name);
    (void)t.getString(f.name);
}

// Moves through the passing records, reading every field of at most `limit` of them.
void readSelection(DbfTable& t, int limit)
{
    const int n = t.recordCount();
    const auto& defs = t.fieldDefs();
    int seen = 0;
    for (bool ok = t.first(); ok && seen < limit; ok = t.next(), ++seen)
        for (const FieldDef& f : defs) readField(t, f);
    const DbfTable::Bookmark mark = t.bookmark();
    if (t.last())
        for (const FieldDef& f : defs) readField(t, f);
    (void)t.eof();
    const uint32_t at = t.recNo();
    t.goToBookmark(mark);
    t.goToRecNo(at);
    t.goToRecNo(1);
    t.goToRecNo(static_cast<uint32_t>(n) + 1);
    int visited = 0;
    t.scan([&](const char* rec) {
        ++visited;
        for (const FieldDef& f : defs) (void)decodeField(f, rec).asText();
    });
    if (visited != n) fuzz::broken("a scan visits another number of records than the count");
}

void readTable(const std::string& path)
{
    DbfTable t("tblFuzz", path, DbfTable::Mode::ReadOnly);
    t.open();
    const std::vector<FieldDef> defs = t.fieldDefs();
    readSelection(t, 1 << 20);

    const size_t nFields = std::min<size_t>(defs.size(), 8);
    for (size_t i = 0; i < nFields; ++i) {
        const std::string& a = defs[i].name;
        const std::string& b = defs[(i + 1) % defs.size()].name;
        for (const char* form : kSelections) {
            try {
                t.setFilter(fill(form, a, b));
            } catch (const Error&) {
                continue;
            }
            readSelection(t, 16);
        }
    }
    t.setFilter("");
    t.close();

    // Typed fields: every field bound as its own type, text ones with a
    // declared size shorter than the file's.
    DbfTable typed("tblFuzzTyped", path, DbfTable::Mode::ReadOnly);
    for (size_t i = 0; i < std::min<size_t>(defs.size(), 32); ++i)
        typed.addTypedField(defs[i].name, defs[i].type, defs[i].type == FieldType::String ? defs[i].width / 2 : 0);
    typed.open();
    for (const DbfTable::Bound& b : typed.typedFields())
        if (b.def < 0 || static_cast<size_t>(b.def) >= typed.fieldDefs().size())
            fuzz::broken("a typed field is bound to no field");
    readSelection(typed, 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz::scratchPath("FUZZ.DBF");
    fuzz::putFile(path, data, size);
    try {
        readTable(path);
    } catch (const Error&) {
        // A refused file is a sound answer.
    }
    return 0;
}
