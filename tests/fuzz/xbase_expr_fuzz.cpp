// The selection parser on any text, over a fixed set of fields of every kind.
// Input: the expression, then optionally a NUL byte and record bytes (records
// of the fixed layout; a short last one is padded with blanks). A compiled
// selection is tested on those records and on a few fixed ones; ordering its
// tests by a sample must not change which records pass.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/dbf_table.h"
#include "platform/errors.h"
#include "platform/xbase_expr.h"

using namespace korvel;

namespace {

const std::vector<FieldDef>& fields()
{
    static const std::vector<FieldDef> defs = [] {
        struct Spec {
            const char* name;
            char type;
            int width, decimals;
        };
        const Spec specs[] = {
            {"STN_NO", 'N', 3, 0}, {"BASE_AMT", 'N', 12, 2}, {"RATE", 'F', 10, 4}, {"BIG", 'N', 20, 0},
            {"COUNT", 'I', 4, 0},  {"EMP_NAME", 'C', 25, 0}, {"PAID", 'L', 1, 0},  {"DAY", 'D', 8, 0},
            {"NOTE", 'M', 10, 0},  {"SHORT_I", 'I', 2, 0},
        };
        std::vector<FieldDef> out;
        int offset = 1;
        for (const Spec& s : specs) {
            FieldDef f;
            f.name = s.name;
            f.dbfType = s.type;
            f.width = s.width;
            f.decimals = s.decimals;
            f.offset = offset;
            offset += s.width;
            out.push_back(f);
        }
        return out;
    }();
    return defs;
}

size_t recordLength()
{
    const FieldDef& last = fields().back();
    return static_cast<size_t>(last.offset + last.width);
}

std::string fixedRecords()
{
    const size_t len = recordLength();
    std::string recs;
    const std::string fill[] = {std::string(len, ' '), std::string(len, '\0'), std::string(len, '9'),
                                std::string(len, '-'), std::string(len, 'T')};
    for (const std::string& r : fill) recs += r;
    // One record of plausible values, field by field.
    std::string r = " " + std::string("  7") + "     1234.50" + "    0.5000" + "-1234567890123456789" +
                    std::string("\x05\x00\x00\x00", 4) + "ALICE                    " + "T" + "20261212" + "          " +
                    std::string("\x01\x00", 2);
    r.resize(len, ' ');
    return recs + r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view text = input.substr(0, nul);

    const size_t len = recordLength();
    std::string recs = fixedRecords();
    if (nul != std::string_view::npos) {
        std::string extra(input.substr(nul + 1));
        if (!extra.empty()) extra.resize((extra.size() + len - 1) / len * len, ' ');
        recs += extra;
    }
    const uint32_t n = static_cast<uint32_t>(recs.size() / len);
    // Each record in a block of its own size, so a read past it is caught.
    std::vector<std::vector<char>> records;
    for (uint32_t i = 0; i < n; ++i) records.emplace_back(recs.data() + i * len, recs.data() + (i + 1) * len);

    try {
        XbaseExpr expr(text, fields());
        std::vector<bool> before;
        for (const auto& r : records) before.push_back(expr.matches(r.data()));
        expr.orderTestsBy(recs.data(), n, static_cast<uint32_t>(len));
        for (uint32_t i = 0; i < n; ++i)
            if (expr.matches(records[i].data()) != before[i]) fuzz::broken("ordering the tests changed a result");
    } catch (const Error&) {
        // An expression that cannot be evaluated is refused with an error.
    }
    return 0;
}
