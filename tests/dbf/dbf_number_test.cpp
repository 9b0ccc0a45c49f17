// The text of numeric fields: blank, a number, or not a number.
#include <gtest/gtest.h>

#include <string>

#include "platform/dbf_number.h"

namespace korvel::test {
namespace {

// Each case gives a field's raw text, the kind expected and the value expected for a Number.
// Blanks and NUL bytes alone count as Blank. Signs, a leading or trailing decimal point and
// surrounding blanks are accepted. A second point, an inner blank, a lone sign or stars are
// NotNumber.
TEST(NumText, ReadsTheFieldText)
{
    struct Case {
        std::string text;
        NumText kind;
        double value;
    } cases[] = {
        {"  12", NumText::Number, 12},    {"-0.50", NumText::Number, -0.5},
        {"  +7 ", NumText::Number, 7},    {" .5", NumText::Number, 0.5},
        {"5.", NumText::Number, 5},       {"1000.30", NumText::Number, 1000.30},
        {"    ", NumText::Blank, 0},      {std::string("\0\0", 2), NumText::Blank, 0},
        {"1.2.3", NumText::NotNumber, 0}, {"12 3", NumText::NotNumber, 0},
        {"-", NumText::NotNumber, 0},     {"ab", NumText::NotNumber, 0},
        {"*****", NumText::NotNumber, 0}, {"12345678901234567.5", NumText::Number, 12345678901234567.5},
        {"0.1", NumText::Number, 0.1},    {"900.20", NumText::Number, 900.20},
    };
    for (const Case& c : cases) {
        // v starts at -1, so a Number result that never assigned v would fail the check. For the
        // other kinds v is not checked.
        double v = -1;
        // The length is passed explicitly because the text may contain NULs and, inside a record,
        // has no terminating NUL.
        EXPECT_EQ(parseNumText(c.text.data(), static_cast<int>(c.text.size()), v), c.kind) << c.text;
        if (c.kind == NumText::Number) {
            EXPECT_EQ(v, c.value) << c.text;  // exactly what strtod gives
        }
    }
}

}  // namespace
}  // namespace korvel::test
