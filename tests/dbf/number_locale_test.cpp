// Numbers in the files of the folder are written and read with '.' whatever
// the process's locale: the dBase fields, the selections, the settings file.
#include <climits>
#include <cstring>
#include <optional>

#include "platform/dbf_number.h"
#include "platform/settings_file.h"
#include "platform/xbase_expr.h"
#include "process_locale.h"
#include "store_tables.h"

namespace korvel::test {
namespace {

using Mode = DbfTable::Mode;

// Each test runs once for every locale in kNumberLocales, with the temporary folder set up before
// the process locale is switched.
class NumberLocale : public TempFolderTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // ProcessLocale is built only now, after the folder exists, which is why locale_ is an
        // optional and not a plain member.
        locale_.emplace(GetParam());
        // A locale that cannot be set stops the test instead of letting it pass quietly under the
        // default locale.
        ASSERT_TRUE(locale_->set()) << GetParam() << " is not installed: run scripts/install-deps.sh";
    }
    void TearDown() override
    {
        // The locale is ended before the folder teardown, the reverse of the order in SetUp.
        locale_.reset();
        TempFolderTest::TearDown();
    }
    std::optional<ProcessLocale> locale_;
};

TEST_P(NumberLocale, FieldsAreWrittenAndReadWithAPoint)
{
    ASSERT_TRUE(DbfTable::create(
        "./MONEYDROPS.DBF",
        {{"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}, {"BIG", 'N', 20, 1}}));
    DbfTable t("tblMoneyDrops", "MONEYDROPS.DBF", Mode::ReadWrite);
    t.open();
    t.appendRecord({I(7), I(0), F(0.0), T("1234567890123456.5")});
    t.appendRecord({I(7), I(3), F(1234.56), F(-0.3)});
    t.appendRecord({I(7), T("4"), T("12.5"), T(" -2.5 ")});
    t.goToRecNo(1);
    t.edit();
    t.setValue("DECL_AMT", F(-5.125));
    t.post();
    t.close();

    // The header is 32 bytes, then one 32-byte descriptor per field (four here), then a terminator
    // byte. Each record is a deletion byte plus 5+2+15+20 = 43 bytes.
    const size_t header = 32 + 4 * 32 + 1;
    // Values are right-aligned and space-padded to the field width, with the field's decimals.
    // Record 1 shows the edited -5.125 in place of 0.0, the text "12.5" is written as 12.500, and
    // " -2.5 " loses its spaces.
    EXPECT_EQ(readFile("MONEYDROPS.DBF").substr(header, 3 * 43),
              "     7 0         -5.125  1234567890123456.5"
              "     7 3       1234.560                -0.3"
              "     7 4         12.500                -2.5");

    t.open();
    struct Read {
        uint32_t rec;
        double declared, big;
    } reads[] = {{1, -5.125, 1234567890123456.5}, {2, 1234.56, -0.3}, {3, 12.5, -2.5}};
    for (const Read& r : reads) {
        t.goToRecNo(r.rec);
        EXPECT_EQ(t.value("DECL_AMT").asFloat(), r.declared) << r.rec;
        EXPECT_EQ(t.value("BIG").asFloat(), r.big) << r.rec;
    }
    // The bounds bracket 1234.56, so only record 2 passes. The literals in the expression must
    // also read with a point.
    t.setFilter("DECL_AMT >= 1234.559 .AND. DECL_AMT < 1234.561");
    EXPECT_EQ(t.recordCount(), 1);
    // Record 1 passes through BIG and record 3 through DECL_AMT, and "OR" works without the dots.
    t.setFilter("BIG = 1234567890123456.5 OR DECL_AMT = 12.5");
    EXPECT_EQ(t.recordCount(), 2);
}

TEST_P(NumberLocale, SelectionsAndFieldTextsReadAPoint)
{
    struct Case {
        std::string text;
        double value;
    } cases[] = {{"0.1", 0.1}, {"-1000.30", -1000.30}, {"12345678901234567.5", 12345678901234567.5}, {".5", 0.5}};
    std::vector<FieldDef> fields(1);
    fields[0].name = "AMOUNT";
    fields[0].dbfType = 'N';
    fields[0].width = 20;
    fields[0].offset = 1;
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(parseNumText(c.text.data(), static_cast<int>(c.text.size()), v), NumText::Number) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        // The deletion byte comes first, then the text right-aligned in 20 columns, to match
        // offset 1 and width 20.
        std::string rec = " " + std::string(20 - c.text.size(), ' ') + c.text;
        EXPECT_TRUE(XbaseExpr("AMOUNT = " + c.text, fields).matches(rec.data())) << c.text;
        EXPECT_FALSE(XbaseExpr("AMOUNT > " + c.text, fields).matches(rec.data())) << c.text;
    }
    // A comma is no decimal separator in a selection, whatever the locale.
    EXPECT_NE(errorOf([&] { XbaseExpr("AMOUNT = 1,5", fields); }), "");
    // Literals beyond a double: too large is infinite, too small is 0.
    const std::string amount = " " + std::string(17, ' ') + "0.5", zero = " " + std::string(19, ' ') + "0";
    // A 1 followed by 400 zeros reads as infinity, so 0.5 is below it. The long fraction reads as
    // 0, so 0.5 > 0 holds and 0 > 0 does not.
    EXPECT_TRUE(XbaseExpr("AMOUNT < 1" + std::string(400, '0'), fields).matches(amount.data()));
    EXPECT_TRUE(XbaseExpr("AMOUNT > 0." + std::string(400, '0') + "1", fields).matches(amount.data()));
    EXPECT_FALSE(XbaseExpr("AMOUNT > 0." + std::string(400, '0') + "1", fields).matches(zero.data()));
}

TEST_P(NumberLocale, SettingsFileErrorTextsShowAPoint)
{
    SettingsTableData table;
    int64_t counter = 0;
    table.fields = makeSettingsFields(counter);
    std::string bytes = encodeSettingsFile(table, 0, 0, 1048576);
    const double version = 3.71;
    // Bytes 4 to 11 hold the version as a native double. Overwriting them with 3.71 makes decoding
    // fail, and the message must print 3.71 with a point.
    std::memcpy(&bytes[4], &version, 8);
    EXPECT_EQ(errorOf([&] { decodeSettingsFile(bytes); }),
              "Invalid version number = 3.71. Should be 3.70 - Native error: 10162");
}

// strToInt takes an optional single sign and digits within the int range, including leading zeros.
// A space, a second sign, a hex prefix, a separator, or 2147483648 are each rejected.
TEST_P(NumberLocale, WholeNumbersOfTextReadTheSame)
{
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {{"12", 12},
                 {"+7", 7},
                 {"-2147483648", INT_MIN},
                 {"2147483647", INT_MAX},
                 {"007", 7},
                 {"2147483648", {}},
                 {"+-1", {}},
                 {"-+1", {}},
                 {"1 ", {}},
                 {" 1", {}},
                 {"", {}},
                 {"-", {}},
                 {"0x10", {}},
                 {"1,5", {}},
                 {"1.5", {}},
                 {"1\xc2\xa0"
                  "000",
                  {}}};
    for (const auto& c : cases) {
        // Every rejected text must give the same message, with the input quoted.
        if (c.value)
            EXPECT_EQ(strToInt(c.text), *c.value) << c.text;
        else
            EXPECT_EQ(errorOf([&] { strToInt(c.text); }), std::string("'") + c.text + "' is not a valid integer value");
    }
}

// Test names keep the locale name only up to its first '.', so an encoding suffix never reaches
// the generated name.
INSTANTIATE_TEST_SUITE_P(Locales, NumberLocale, ::testing::ValuesIn(kNumberLocales),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace korvel::test
