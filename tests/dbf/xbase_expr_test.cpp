// xBase selections: which records pass, and errors that name the expression.
#include <cmath>

#include "platform/dbf_number.h"
#include "platform/xbase_expr.h"
#include "store_tables.h"

namespace korvel::test {
namespace {

// The fixture supplies the PMT0912 and DRAW09 tables opened below.
class XbaseSelection : public FixtureTablesTest {};

// Walks first/next under the current filter, so the list holds only passing, undeleted records. It
// is empty when first() finds none.
std::vector<uint32_t> passing(DbfTable& t)
{
    std::vector<uint32_t> recs;
    for (bool ok = t.first(); ok; ok = t.next()) recs.push_back(t.recNo());
    return recs;
}

// PMT0912: records 1..8 with BILL_NO 100..106, 99; PAY_TYPE 1,-1,1,2,1,1,1,1;
// BASE_AMT 10, -5.5, 20.25, 7, -3, 1000.3 (deleted), 0, 1.
TEST_F(XbaseSelection, PaymentExpressions)
{
    // The cases include several spellings of the same test. "PAY_TYPE=- 1" allows a space after
    // the minus. "1.0.OR." ends the number before the dotted operator, and "99." is read as 99. "1
    // = 1" passes everything except the deleted record 6. "BILL_NO = PAY_TYPE" compares two
    // fields.
    struct Case {
        const char* expr;
        std::vector<uint32_t> recs;
    } cases[] = {
        {"PAY_TYPE = 1", {1, 3, 5, 7, 8}},
        {"PAY_TYPE = -1", {2}},
        {"PAY_TYPE=- 1", {2}},
        {"PAY_TYPE = 1 AND BILL_NO >= 101 .AND. BILL_NO <= 104", {3, 5}},
        {"PAY_TYPE = 1 OR PAY_TYPE = -1", {1, 2, 3, 5, 7, 8}},
        {"BILL_NO >= 103 AND (PAY_TYPE = 1 OR PAY_TYPE = -1)", {5, 7}},
        {"(BILL_NO >= 103 AND PAY_TYPE = 1) .OR. PAY_TYPE = -1", {2, 5, 7}},
        {"BILL_NO < 100", {8}},
        {"BILL_NO > 99 .and. BILL_NO < 101", {1}},
        {"BILL_NO = 100.0", {1}},
        {"BASE_AMT < 0", {2, 5}},
        {"BASE_AMT <= -5.5", {2}},
        {"BASE_AMT < -4", {2}},
        {"BASE_AMT >= 10", {1, 3}},
        {"BASE_AMT > 10", {3}},
        {"BASE_AMT = .5 OR BASE_AMT = 20.25", {3}},
        {"PAY_TYPE <> 1", {2, 4}},
        {"PAY_TYPE # 1", {2, 4}},
        {"PAY_TYPE != 1", {2, 4}},
        {"PAY_TYPE == 2", {4}},
        {"NOT PAY_TYPE = 1", {2, 4}},
        {".NOT. (PAY_TYPE = 1 .OR. PAY_TYPE = 2)", {2}},
        {"pay_type = 1 and bill_no = 100", {1}},
        {"PAY_TYPE=1.AND.BILL_NO=100.OR.BILL_NO=99", {1, 8}},
        {"PAY_TYPE=1.and.BILL_NO=1.0.OR.BILL_NO=99.", {8}},
        {"EMPTY(BASE_AMT)", {7}},
        {"EMPTY(CURR_CODE)", {7}},
        {"NOT EMPTY(CURR_CODE) AND BASE_AMT > 10", {3}},
        {"1 = 1", {1, 2, 3, 4, 5, 7, 8}},
        {"BILL_NO = PAY_TYPE", {}},
        {"100 <= BILL_NO AND 102 > BILL_NO", {1, 2}},
        {"BILL_NO >= 101 AND BILL_NO > 101 AND PAY_TYPE = 1", {3, 5, 7}},
        {"BILL_NO <= 104 AND BILL_NO >= 101 AND BILL_NO < 104", {2, 3, 4}},
        {"BILL_NO >= 103 AND BILL_NO <= 101", {}},
        {"PAY_TYPE = 1 AND PAY_TYPE = 2", {}},
        {"PAY_TYPE = 1 AND BILL_NO <> 100 AND BILL_NO <> 99", {3, 5, 7}},
        {"BILL_NO = 99 OR BILL_NO = 100 OR BILL_NO = 101", {1, 2, 8}},
        {"PAY_TYPE = 2 OR BILL_NO = 99", {4, 8}},
        {"(PAY_TYPE = 1 OR PAY_TYPE = 2) AND (BILL_NO < 101 OR BILL_NO > 104)", {1, 7, 8}},
        {"(PAY_TYPE = 1 OR PAY_TYPE <> 1) AND BILL_NO = 102", {3}},
        {"BILL_NO >= 100 AND (PAY_TYPE = -1 OR EMPTY(BASE_AMT))", {2, 7}},
    };
    DbfTable t("tblPMT", "PMT0912", DbfTable::Mode::ReadOnly);
    t.open();
    for (const Case& c : cases) {
        // ASSERT stops at the first case that fails to parse, since its later checks would only
        // repeat the failure.
        ASSERT_EQ(errorOf([&] { t.setFilter(c.expr); }), "") << c.expr;
        // filter() returns the text exactly as given, lowercase and missing spaces included.
        EXPECT_EQ(t.filter(), c.expr);
        EXPECT_EQ(passing(t), c.recs) << c.expr;
        // recordCount counts only passing records, so it must equal the length of the walked list.
        EXPECT_EQ(t.recordCount(), static_cast<int>(c.recs.size())) << c.expr;
    }
    t.setFilter("");
    // Clearing the filter leaves all eight records except the deleted one.
    EXPECT_EQ(t.recordCount(), 7);
}

TEST_F(XbaseSelection, OpenDrawersOfTheSession)
{
    DbfTable t("tblDraw", "DRAW09", DbfTable::Mode::ReadOnly);
    t.open();
    t.setFilter("EMPTY(END_TIME) AND SESSION_NO = 1234");
    // Setting a filter moves the table onto the first passing record.
    EXPECT_EQ(t.recNo(), 2u);                              // stands on the first passing record
    EXPECT_EQ(passing(t), (std::vector<uint32_t>{2, 3}));  // record 5 is deleted
    EXPECT_EQ(t.recordCount(), 2);
    ASSERT_TRUE(t.last());
    // Record 3 is the last passing record, and its DRAW_NO is 1.
    EXPECT_EQ(t.getLong("DRAW_NO"), 1);
    t.setFilter("SESSION_NO = 0");  // a blank number reads 0
    EXPECT_EQ(passing(t), (std::vector<uint32_t>{7}));
    t.setFilter("SESSION_NO = 9999");
    // When nothing passes, first and last both report false and no record is current.
    EXPECT_FALSE(t.first());
    EXPECT_FALSE(t.last());
    EXPECT_EQ(t.recordCount(), 0);
    t.close();
    // close drops the selection, so a reopen starts unfiltered.
    EXPECT_EQ(t.filter(), "");  // the selection ends with the close
}

// A whole scan notes its first and last passing records for the moves to the
// ends; a noted record that no longer passes sends the move searching again.
TEST_F(XbaseSelection, MovesToTheEndsAfterAScan)
{
    DbfTable t("tblPMT", "PMT0912", DbfTable::Mode::ReadOnly);
    t.open();
    t.setFilter("PAY_TYPE = 1");
    std::vector<uint32_t> scanned;
    // The callback gets the raw record bytes, where rec[0] is the deletion flag. Five calls match
    // records 1, 3, 5, 7 and 8, the PAY_TYPE = 1 records.
    t.scan([&](const char* rec) { scanned.push_back(static_cast<uint32_t>(rec[0] == ' ')); });
    EXPECT_EQ(scanned.size(), 5u);
    ASSERT_TRUE(t.first());
    EXPECT_EQ(t.recNo(), 1u);
    ASSERT_TRUE(t.last());
    EXPECT_EQ(t.recNo(), 8u);

    // Another program turns record 8 into a card payment.
    const FieldDef& payType = t.fieldDefs()[static_cast<size_t>(t.fieldIndex("PAY_TYPE"))];
    std::string file = readFile("PMT0912.DBF");
    // The header has the same layout as before for four fields; each PMT0912 record is 28 bytes.
    const size_t header = 32 + 4 * 32 + 1, rec = 28;
    // Record 8 starts at index 7. Writing " 2" into its 2-wide PAY_TYPE goes around the open
    // table, as another program would.
    file.replace(header + 7 * rec + static_cast<size_t>(payType.offset), 2, " 2");
    writeFile("PMT0912.DBF", file);
    // The noted last record 8 no longer passes, so last() searches back and stops at 7.
    ASSERT_TRUE(t.last());
    EXPECT_EQ(t.recNo(), 7u);

    t.setFilter("PAY_TYPE = -1");  // a new selection forgets the scan
    EXPECT_EQ(t.recordCount(), 1);
    ASSERT_TRUE(t.first());
    EXPECT_EQ(t.recNo(), 2u);
    ASSERT_TRUE(t.last());
    EXPECT_EQ(t.recNo(), 2u);
    // A selection no record meets must leave first and last both false, not at a remembered
    // record.
    t.setFilter("PAY_TYPE = 9");
    EXPECT_EQ(t.recordCount(), 0);
    EXPECT_FALSE(t.first());
    EXPECT_FALSE(t.last());
}

TEST_F(XbaseSelection, ExpressionsThatCannotBeEvaluated)
{
    const char* bad[] = {
        "EMPTY(NOSUCH)",
        "NOSUCH = 1",
        "PAY_TYPE = ",
        "PAY_TYPE = 1 AND",
        "(PAY_TYPE = 1",
        "PAY_TYPE = 1)",
        "PAY_TYPE = 'A'",
        "PAY_TYPE",
        "CURR_CODE = 1",
        "PAY_TYPE = 1 XOR PAY_TYPE = 2",
        "PAY_TYPE = 1.2.3",
        "EMPTY(1)",
        "(PAY_TYPE = 1) = 1",
        ".FOO. PAY_TYPE = 1",
        "BILL_NO = PAY_TYPE + 0",
    };
    DbfTable t("tblPMT", "PMT0912", DbfTable::Mode::ReadOnly);
    t.open();
    // A valid selection is set first, so each failure can be shown to leave it in force.
    t.setFilter("PAY_TYPE = -1");
    for (const char* e : bad) {
        std::string err = errorOf([&] { t.setFilter(e); });
        // rfind with position 0 checks only that the message starts with the table name and the
        // quoted expression. The reason after the colon is compared in full only for NOSUCH.
        EXPECT_EQ(err.rfind("tblPMT: Invalid selection expression \"" + std::string(e) + "\": ", 0), 0u)
            << e << " -> " << err;
        EXPECT_EQ(t.filter(), "PAY_TYPE = -1") << e;  // the former selection stays
        EXPECT_EQ(t.recordCount(), 1) << e;
    }
    EXPECT_EQ(errorOf([&] { t.setFilter("NOSUCH = 1"); }),
              "tblPMT: Invalid selection expression \"NOSUCH = 1\": field 'NOSUCH' not found");
}

// Nesting is limited, so a planted text cannot run the stack out.
TEST_F(XbaseSelection, NestingDepthIsLimited)
{
    auto parens = [](int n, const std::string& inner) { return std::string(n, '(') + inner + std::string(n, ')'); };
    // Alternates "NOT " and ".NOT. ", so both spellings count toward the depth.
    auto nots = [](int n, const std::string& inner) {
        std::string s;
        for (int i = 0; i < n; ++i) s += i % 2 ? ".NOT. " : "NOT ";
        return s + inner;
    };
    DbfTable t("tblPMT", "PMT0912", DbfTable::Mode::ReadOnly);
    t.open();

    // Up to the limit the selection works.
    t.setFilter(parens(100, "PAY_TYPE = -1"));
    EXPECT_EQ(t.recordCount(), 1);
    t.setFilter(nots(100, "PAY_TYPE = -1"));
    EXPECT_EQ(t.recordCount(), 1);
    // Parentheses and NOTs share one limit: 50 of each makes exactly 100.
    t.setFilter(parens(50, nots(50, "PAY_TYPE = -1")));
    EXPECT_EQ(t.recordCount(), 1);

    t.setFilter("PAY_TYPE = 2");
    // One level over the limit fails, including 60 parentheses around 41 NOTs. Even unbalanced or
    // 200000-deep text gets the depth error, not a syntax error or a stack overflow.
    const std::string tooDeep[] = {
        parens(101, "PAY_TYPE = -1"),
        nots(101, "PAY_TYPE = -1"),
        "PAY_TYPE = 1 AND " + parens(60, nots(41, "PAY_TYPE = -1")),
        parens(200000, "PAY_TYPE = -1"),
        nots(200000, "PAY_TYPE = -1"),
        std::string(200000, '('),
    };
    for (const std::string& e : tooDeep) {
        EXPECT_EQ(errorOf([&] { t.setFilter(e); }),
                  "tblPMT: Invalid selection expression \"" + e + "\": nested more than 100 levels deep")
            << e.size();
        // A rejected selection leaves the former one in force.
        EXPECT_EQ(t.filter(), "PAY_TYPE = 2");  // the former selection stays
    }
}

// Reordering the tests of an AND after a sample changes no result.
TEST(XbaseOrder, TestsReorderedBySampleGiveTheSameResults)
{
    // Each record is a deletion byte, PAY_TYPE in columns 1 and 2, and BILL_NO in columns 3 to 6,
    // for 7 bytes in all.
    std::vector<FieldDef> fields(2);
    fields[0].name = "PAY_TYPE";
    fields[0].dbfType = 'N';
    fields[0].width = 2;
    fields[0].offset = 1;
    fields[1].name = "BILL_NO";
    fields[1].dbfType = 'N';
    fields[1].width = 4;
    fields[1].offset = 3;
    // " PPBBBB": pay types 1/2 alternate, bills 1..40.
    std::string records;
    for (int i = 1; i <= 40; ++i) {
        char r[8];
        // snprintf writes 7 characters plus the terminator into the 8 bytes, for example "  1   3"
        // for record 3. Only the 7 characters are appended.
        std::snprintf(r, sizeof r, " %2d%4d", i % 2 ? 1 : 2, i);
        records += r;
    }
    const uint32_t len = 7;
    for (const char* text : {"PAY_TYPE = 1 AND BILL_NO >= 30", "BILL_NO < 5 AND (PAY_TYPE = 2 OR PAY_TYPE = 3)"}) {
        XbaseExpr plain(text, fields), ordered(text, fields);
        // Only the ordered copy sees the 40 sample records. The plain copy keeps the written order
        // as the reference.
        ordered.orderTestsBy(records.data(), 40, len);
        for (uint32_t i = 0; i < 40; ++i)
            EXPECT_EQ(ordered.matches(records.data() + i * len), plain.matches(records.data() + i * len))
                << text << " record " << i + 1;
    }
}

// Long numbers are read eight digits at a time: every digit count, sign,
// fraction and stray character reads as the field's text says.
TEST(XbaseNumbers, LongNumbersCompareByTheirValue)
{
    std::vector<FieldDef> fields(1);
    fields[0].name = "AMOUNT";
    fields[0].dbfType = 'N';
    fields[0].width = 20;
    fields[0].offset = 1;
    const char* texts[] = {
        "12345678",           "123456789",        "1234567890", "98765432109876", "999999999999999", "00012345678",
        "-12345678",          "-123456789012345", "12345678.5", "1234567.25",     "87654321.1234",   "10000000",
        "09999999",           "1234567",          "0",          "1234567:",       "1234/678",        "12345678 ",
        "123456789012345678", "12345678901.25",
    };
    for (const char* t : texts) {
        char rec[32];
        // The text is right-aligned in 20 columns after a blank deletion byte, so 21 characters
        // plus the terminator fit in 32 bytes.
        std::snprintf(rec, sizeof rec, " %20s", t);
        double want = 0;
        const std::string text = t;
        // Any text that parseNumText does not read as a Number is expected to compare as 0.
        if (parseNumText(text.data(), static_cast<int>(text.size()), want) != NumText::Number) want = 0;
        char lit[64];
        // Whole values print with %.0f, so a large one such as 123456789012345678 gets no
        // exponent. Others use 17 significant digits so that the literal reads back as the same
        // double.
        std::snprintf(lit, sizeof lit, want == std::floor(want) ? "%.0f" : "%.17g", want);  // no exponent
        const std::string value = lit;
        // The result is strictly below want in both signs. For want 0 it is -1. to_string writes
        // six fixed decimals.
        const std::string near = std::to_string(want < 0 ? want * 1.0000001 - 1 : want * 0.9999999 - 1);
        EXPECT_TRUE(XbaseExpr("AMOUNT = " + value, fields).matches(rec)) << t;
        EXPECT_TRUE(XbaseExpr("AMOUNT >= " + value + " AND AMOUNT <= " + value, fields).matches(rec)) << t;
        EXPECT_FALSE(XbaseExpr("AMOUNT < " + value, fields).matches(rec)) << t;
        EXPECT_TRUE(XbaseExpr("AMOUNT > " + near, fields).matches(rec)) << t << " > " << near;
    }
}

}  // namespace
}  // namespace korvel::test
