// Opening, field definitions, typed fields, values and reading robustness.
#include <sys/stat.h>
#include <unistd.h>

#include "store_tables.h"

namespace korvel::test {
namespace {

using Mode = DbfTable::Mode;

class DbfRead : public FixtureTablesTest {};

// This builds a read-only table that requires three SmallInt fields. The tests open it on variant
// files where one of those fields has another type or is missing.
std::unique_ptr<DbfTable> drawTable(const std::string& name)
{
    auto t = std::make_unique<DbfTable>("tblDraw", name, Mode::ReadOnly);
    t->addTypedField("DRAW_NO", FieldType::SmallInt);
    t->addTypedField("EMP_NO", FieldType::SmallInt);
    t->addTypedField("STN_NO", FieldType::SmallInt);
    return t;
}

// A name without an extension gets ".DBF" in capitals, and a name that has an extension keeps it
// as written. The file is then found in any letter case, so "draw09" opens the same file as
// "DRAW09".
TEST_F(DbfRead, NameWithOrWithoutExtensionInAnyLetterCase)
{
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"DRAW09", "./DRAW09.DBF"},   {"DRAW09.DBF", "./DRAW09.DBF"}, {"DRAW09.dbf", "./DRAW09.dbf"},
        {"draw09", "./draw09.DBF"},   {"Draw09.Dbf", "./Draw09.Dbf"}, {"lower", "./lower.DBF"},
        {"LOWER.DBF", "./LOWER.DBF"},
    };
    for (const Case& c : cases) {
        DbfTable t("tblDraw", c.name, Mode::ReadOnly);
        EXPECT_EQ(t.filePath(), c.path);
        ASSERT_NO_THROW(t.open()) << c.name;
        EXPECT_TRUE(t.active());
        // Names starting with l or L open the lower.dbf fixture, which has 7 records; every other
        // name opens the draw file, which has 6.
        EXPECT_EQ(t.recordCount(), c.name[0] == 'l' || c.name[0] == 'L' ? 7 : 6) << c.name;
    }
}

// A missing file gives a three-part message joined by '\r'. A file too short for a header, a
// folder and a header without fields all give the same single-line message.
TEST_F(DbfRead, OpenFailures)
{
    DbfTable missing("tblEmp", "NOSUCH", Mode::ReadOnly);
    EXPECT_EQ(errorOf([&] { missing.open(); }),
              "Table does not exist.\rFile or directory does not exist.\rFile: ./NOSUCH.DBF");
    EXPECT_FALSE(missing.active());

    // These three bytes are far fewer than the 32 bytes a header takes.
    writeFile("SHORT.DBF", "\x03\x01\x02");
    fs::create_directory("FOLDER.DBF");
    writeFile("NOFIELDS.DBF", rawDbf({}, {}));
    for (const char* name : {"SHORT", "FOLDER.DBF", "NOFIELDS"}) {
        DbfTable t("tblEmp", name, Mode::ReadOnly);
        EXPECT_EQ(errorOf([&] { t.open(); }), "Unable to open table: " + t.filePath());
        EXPECT_FALSE(t.active());
    }
}

// The name can be set to a different value only while the table is closed. Setting the same name
// while open is accepted.
TEST_F(DbfRead, TableNameChangesOnlyWhileClosed)
{
    DbfTable t("tblDraw", "DRAW.DBF", Mode::ReadOnly);
    t.setTableName("DRAW09.dbf");
    t.open();
    EXPECT_NO_THROW(t.setTableName("DRAW09.dbf"));
    EXPECT_EQ(errorOf([&] { t.setTableName("DRAW10.dbf"); }), "Cannot perform this operation on an open table");
    t.close();
    t.setTableName("DRAW10.dbf");
    EXPECT_EQ(t.tableName(), "DRAW10.dbf");
}

// At open, each typed field is bound by name in any letter case to a field of the file whose type
// is in the same family. Fields of the file that have no typed field are kept in fieldDefs.
TEST_F(DbfRead, TypedFieldsBindByNameAndFamily)
{
    auto draw = drawTable("DRAW09");
    ASSERT_NO_THROW(draw->open());
    EXPECT_EQ(draw->fieldDefs().size(), 7u);  // extra fields stay
    EXPECT_EQ(draw->fieldDefs()[draw->fieldIndex("remarks")].type, FieldType::String);
    // The def member of a typed field holds the index of its bound field in fieldDefs.
    EXPECT_EQ(draw->typedFields()[2].def, draw->fieldIndex("STN_NO"));

    auto w5 = drawTable("DRAWW5");
    EXPECT_EQ(errorOf([&] { w5->open(); }),
              "tblDraw: Type mismatch for field 'STN_NO', expecting: SmallInt actual: Float");
    EXPECT_FALSE(w5->active());

    auto noStn = drawTable("DRAWNOSTN");
    EXPECT_EQ(errorOf([&] { noStn->open(); }), "tblDraw: Field 'STN_NO' not found");
    EXPECT_FALSE(noStn->active());

    // SmallInt and Integer form one family, while Float and String each stand alone. A mismatch
    // names the table, the field as it was given, the type expected and the type found. SESSION_NO
    // is accepted as Float because of its width in the file.
    struct Case {
        const char* field;
        FieldType type;
        const char* error;
    } cases[] = {
        {"stn_no", FieldType::Integer, ""},  // 16 and 32 bits: one family
        {"STN_NO", FieldType::Float, "tblX: Type mismatch for field 'STN_NO', expecting: Float actual: SmallInt"},
        {"STN_NO", FieldType::String, "tblX: Type mismatch for field 'STN_NO', expecting: String actual: SmallInt"},
        {"END_TIME", FieldType::SmallInt,
         "tblX: Type mismatch for field 'END_TIME', expecting: SmallInt actual: String"},
        {"SESSION_NO", FieldType::Float, ""},
        {"REMARKS", FieldType::String, ""},
    };
    for (const Case& c : cases) {
        DbfTable t("tblX", "DRAW09", Mode::ReadOnly);
        t.addTypedField(c.field, c.type, 40);
        EXPECT_EQ(errorOf([&] { t.open(); }), c.error) << c.field;
    }
}

TEST_F(DbfRead, FieldDefinitionsFollowLetterWidthDecimals)
{
    struct Case {
        RawField field;
        FieldType type;
    } cases[] = {
        {{"N4", 'N', 4, 0}, FieldType::SmallInt}, {{"N1", 'N', 1, 0}, FieldType::SmallInt},
        {{"N5", 'N', 5, 0}, FieldType::Float},    {{"N4D1", 'N', 4, 1}, FieldType::Float},
        {{"F4", 'F', 4, 0}, FieldType::Float},    {{"F12", 'F', 12, 3}, FieldType::Float},
        {{"C10", 'C', 10, 0}, FieldType::String}, {{"I4", 'I', 4, 0}, FieldType::Integer},
        {{"L1", 'L', 1, 0}, FieldType::Boolean},  {{"D8", 'D', 8, 0}, FieldType::Date},
        {{"M10", 'M', 10, 0}, FieldType::Memo},   {{"B10", 'B', 10, 0}, FieldType::Blob},
        {{"G10", 'G', 10, 0}, FieldType::Blob},   {{"P10", 'P', 10, 0}, FieldType::Blob},
    };
    std::vector<RawField> fields;
    for (const Case& c : cases) fields.push_back(c.field);
    writeFile("TYPES.DBF", rawDbf(fields, {}));
    DbfTable t("tblTypes", "TYPES", Mode::ReadOnly);
    t.open();
    ASSERT_EQ(t.fieldDefs().size(), std::size(cases));
    // Offsets start at 1 because byte 0 of every record is the deletion flag. Each field begins
    // where the previous one ends.
    int offset = 1;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const FieldDef& f = t.fieldDefs()[i];
        EXPECT_EQ(f.name, cases[i].field.name);
        EXPECT_EQ(fieldTypeName(f.type), std::string(fieldTypeName(cases[i].type))) << f.name;
        EXPECT_EQ(f.offset, offset);
        offset += f.width;
    }
    // The file has no records, so first() finds none.
    EXPECT_FALSE(t.first());
}

// The EMPLOYEE fixture covers text whose trailing blanks are removed, text made of blanks or
// control characters that reads as null, a blank number that reads as null, and a number that
// cannot be parsed and reads as 0.
TEST_F(DbfRead, TextAndNumberValues)
{
    DbfTable t("tblEmp", "EMPLOYEE", Mode::ReadOnly);
    t.addTypedField("EMP_NO", FieldType::SmallInt);
    t.addTypedField("EMP_NAME", FieldType::String, 25);
    t.open();
    struct Row {
        Value no, name;
    } rows[] = {
        {Value::of(1), Value::of(std::string("ABCD"))},        // 21 trailing blanks removed
        {Value::of(2), Value::null()},                         // 25 blanks
        {Value::of(3), Value::of(std::string("  LEAD"))},      // leading blanks kept
        {Value::null(), Value::of(std::string("NO NUMBER"))},  // blank number
        {Value::of(0), Value::of(std::string("NOT A NUMBER"))},
        {Value::of(6), Value::null()},  // control characters and blanks
    };
    ASSERT_TRUE(t.first());
    for (const Row& r : rows) {
        ASSERT_FALSE(t.eof());
        Value no = t.value("EMP_NO"), name = t.value("emp_name");
        EXPECT_EQ(no.kind, r.no.kind) << t.recNo();
        EXPECT_EQ(no.i, r.no.i) << t.recNo();
        EXPECT_EQ(name.kind, r.name.kind) << t.recNo();
        EXPECT_EQ(name.s, r.name.s) << t.recNo();
        t.next();
    }
    // Past the last record, every field reads as null, while a name the table does not have still
    // throws.
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.value("EMP_NAME").isNull());
    EXPECT_EQ(errorOf([&] { t.value("EMP_NUM"); }), "tblEmp: Field 'EMP_NUM' not found");
}

// Only blanks make an empty number; NULs and other control characters are text
// that is not a number (0). Text loses only its trailing blanks.
TEST_F(DbfRead, NulBytesAreNotBlanks)
{
    const std::string nul(1, '\0');
    // In row 1, NUL numbers read as 0 and the text keeps its trailing NULs after "AB". In row 2, a
    // blank number is null, tabs read as 0 and all-NUL text is null. In row 3, a NUL right after
    // "1.50" still gives 1.5, and an inner NUL in the text stays. Row 4 is all blanks, so every
    // field is null.
    writeFile("NULS.DBF", rawDbf({{"NUM", 'N', 4, 0}, {"AMT", 'N', 8, 2}, {"NAME", 'C', 6, 0}},
                                 {
                                     std::string(4, '\0') + std::string(8, '\0') + "AB" + std::string(4, '\0'),
                                     "    " + std::string("\t\t\t\t\t\t\t\t") + std::string(6, '\0'),
                                     "  12" + std::string("   1.50") + nul + "AB" + nul + "C  ",
                                     "    " + std::string("        ") + "      ",
                                 }));
    DbfTable t("tblNuls", "NULS", Mode::ReadOnly);
    t.addTypedField("NUM", FieldType::SmallInt);
    t.addTypedField("AMT", FieldType::Float);
    t.addTypedField("NAME", FieldType::String);
    t.open();
    struct Row {
        Value num, amt, name;
    } rows[] = {
        {Value::of(0), Value::of(0.0), Value::of("AB" + std::string(4, '\0'))},
        {Value::null(), Value::of(0.0), Value::null()},
        {Value::of(12), Value::of(1.5), Value::of("AB" + nul + "C")},
        {Value::null(), Value::null(), Value::null()},
    };
    ASSERT_TRUE(t.first());
    for (const Row& r : rows) {
        ASSERT_FALSE(t.eof());
        // Every member of the Value is compared, so a payload left over in a member the kind does
        // not use would also fail.
        for (auto [field, want] : {std::pair{"NUM", r.num}, std::pair{"AMT", r.amt}, std::pair{"NAME", r.name}}) {
            const Value v = t.value(field);
            EXPECT_EQ(v.kind, want.kind) << t.recNo() << " " << field;
            EXPECT_EQ(v.i, want.i) << t.recNo() << " " << field;
            EXPECT_EQ(v.f, want.f) << t.recNo() << " " << field;
            EXPECT_EQ(v.s, want.s) << t.recNo() << " " << field;
        }
        t.next();
    }
    EXPECT_TRUE(t.eof());
}

TEST_F(DbfRead, FloatsAndLongTypedText)
{
    DbfTable t("tblPMT", "PMT0912", Mode::ReadOnly);
    t.addTypedField("BILL_NO", FieldType::Float);
    t.addTypedField("BASE_AMT", FieldType::Float);
    t.addTypedField("CURR_CODE", FieldType::String, 40);  // longer than the file's 3: takes 3
    t.open();
    // goToRecNo counts physical records, starting at 1.
    t.goToRecNo(2);
    EXPECT_EQ(t.value("BASE_AMT").kind, Value::Kind::Float);
    EXPECT_DOUBLE_EQ(t.value("BASE_AMT").f, -5.5);
    EXPECT_DOUBLE_EQ(t.value("BILL_NO").f, 101);
    EXPECT_EQ(t.value("CURR_CODE").s, "EUR");
    // Record 7 has a blank CURR_CODE, which reads as null, and its BASE_AMT reads as 0.
    t.goToRecNo(7);
    EXPECT_EQ(t.value("CURR_CODE").kind, Value::Kind::Null);
    EXPECT_DOUBLE_EQ(t.value("BASE_AMT").f, 0);
}

// getLong and getString take field names in any letter case. Unlike value(), getString keeps
// trailing blanks.
TEST_F(DbfRead, GetLongAndUntrimmedGetString)
{
    DbfTable t("tblConfig", "CONFIG.DBF", Mode::ReadOnly);
    t.open();
    EXPECT_EQ(t.getLong("Session_No"), 1234);
    EXPECT_EQ(t.getString("Sales_Sufx"), "0912  ");
    EXPECT_EQ(t.getString("Year_Sufx"), "09");
    EXPECT_EQ(errorOf([&] { t.getLong("Sesion_No"); }), "tblConfig: Field 'Sesion_No' not found");

    // These rows cover a count beyond 32-bit signed range, a fraction that getLong cuts to 12,
    // letters that give 0, and a record with no text at all that also gives 0.
    writeFile("BIG.DBF", rawDbf({{"SESSION_NO", 'N', 10, 0}, {"BILL_NO", 'N', 12, 2}},
                                {"4000000000      12.75", "  -7      ab    ", ""}));
    DbfTable big("tblBig", "BIG", Mode::ReadOnly);
    big.open();
    // Only the bit pattern is compared, through the cast to uint32_t, because 4000000000 does not
    // fit a signed 32-bit long.
    EXPECT_EQ(static_cast<uint32_t>(big.getLong("SESSION_NO")), 4000000000u);  // 32 bits, unsigned reading
    EXPECT_EQ(big.getLong("BILL_NO"), 12);
    big.next();
    EXPECT_EQ(big.getLong("SESSION_NO"), -7);
    EXPECT_EQ(big.getLong("BILL_NO"), 0);
    big.next();
    EXPECT_EQ(big.getLong("SESSION_NO"), 0);
}

// Files real programs leave behind: every one holds the same eight payments,
// the sixth of them deleted.
TEST_F(DbfRead, FilesLeftBehindByOtherPrograms)
{
    // Every fixture holds eight records with the sixth one deleted. So 7 are counted, last() lands
    // on record 8, and the scan visits only the 7 records whose flag byte is a blank.
    for (const char* name : {"PMT0912", "lower.dbf", "STALE", "OVER", "PADDED"}) {
        DbfTable t("tblPMT", name, Mode::ReadOnly);
        t.addTypedField("BILL_NO", FieldType::Float);
        t.addTypedField("PAY_TYPE", FieldType::SmallInt);
        ASSERT_NO_THROW(t.open()) << name;
        EXPECT_EQ(t.recordCount(), 7) << name;
        ASSERT_TRUE(t.last());
        EXPECT_EQ(t.recNo(), 8u) << name;
        EXPECT_EQ(t.getLong("bill_no"), 99) << name;
        int seen = 0;
        // scan hands each visited record over as raw bytes, and byte 0 is its deletion flag.
        t.scan([&](const char* rec) { seen += rec[0] == ' '; });
        EXPECT_EQ(seen, 7) << name;
    }
}

// Navigation skips deleted record 6. Past the end, recNo is 0 and getString is empty. goToRecNo to
// a deleted record leaves the table at eof, and a number beyond the file leaves the position where
// it was.
TEST_F(DbfRead, NavigationAndRecordNumbers)
{
    DbfTable t("tblPMT", "PMT0912", Mode::ReadOnly);
    t.open();
    EXPECT_EQ(t.recNo(), 1u);  // stands on the first record after opening
    std::vector<uint32_t> seen;
    for (bool ok = t.first(); ok; ok = t.next()) seen.push_back(t.recNo());
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 5, 7, 8}));  // 6 is deleted
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recNo(), 0u);
    EXPECT_EQ(t.getString("CURR_CODE"), "");

    t.goToRecNo(6);  // deleted: ignored
    EXPECT_TRUE(t.eof());
    t.goToRecNo(3);
    EXPECT_EQ(t.getLong("BILL_NO"), 102);
    t.goToRecNo(99);
    EXPECT_EQ(t.recNo(), 3u);
    ASSERT_TRUE(t.last());
    EXPECT_EQ(t.recNo(), 8u);
}

// On a closed table, recordCount gives 0 and setFilter is accepted but not kept. Reading,
// navigating and writing all throw the same message.
TEST_F(DbfRead, ClosedDataset)
{
    DbfTable t("tblMoneyDrops", "PMT0912", Mode::ReadWrite);
    const std::string closed = "tblMoneyDrops: Cannot perform this operation on a closed dataset";
    EXPECT_EQ(t.recordCount(), 0);
    EXPECT_NO_THROW(t.setFilter("PAY_TYPE = 1"));
    EXPECT_EQ(t.filter(), "");
    EXPECT_EQ(errorOf([&] { t.first(); }), closed);
    EXPECT_EQ(errorOf([&] { t.value("BILL_NO"); }), closed);
    EXPECT_EQ(errorOf([&] { t.getLong("BILL_NO"); }), closed);
    EXPECT_EQ(errorOf([&] { t.appendRecord({Value::of(1)}); }), closed);
    EXPECT_EQ(errorOf([&] { t.edit(); }), closed);
}

// The file is cut to 2.5 records: 161 + 56 + 14 = 231 bytes. The count and the navigation then see
// only the 2 whole records that remain.
TEST_F(DbfRead, FileThatShrinksWhileOpen)
{
    DbfTable t("tblPMT", "PMT0912", Mode::ReadOnly);
    t.open();
    const size_t header = 32 + 4 * 32 + 1, rec = 28;
    ASSERT_EQ(truncate("PMT0912.DBF", static_cast<off_t>(header + 2 * rec + rec / 2)), 0);
    EXPECT_EQ(t.recordCount(), 2);  // never past the end
    EXPECT_TRUE(t.last());
    EXPECT_EQ(t.recNo(), 2u);
    std::vector<uint32_t> seen;
    for (bool ok = t.first(); ok; ok = t.next()) seen.push_back(t.recNo());
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2}));
}

// A file that another program shortens during a whole scan: the records
// already read are visited, intact and in order, then the scan ends; reading
// past the new end never brings the program down or yields made-up records.
TEST_F(DbfRead, FileThatShrinksDuringAScan)
{
    // About 12 MB of payments: many reads of the scan.
    const int n = 400000;
    std::vector<std::string> records;
    records.reserve(n);
    char buf[32];
    for (int i = 0; i < n; ++i) {
        // Each record's text is 24 characters: 10 for BILL_NO, 2 for PAY_TYPE and 12 for BASE_AMT.
        // It fits the 32-byte buffer even at the largest i, where BASE_AMT is "    99999.75".
        std::snprintf(buf, sizeof buf, "%10d%2d%12.2f", 100000 + i, i % 2 ? 1 : 2, i * 0.25);
        records.emplace_back(buf);
    }
    const std::string file =
        rawDbf({{"BILL_NO", 'N', 10, 0}, {"PAY_TYPE", 'N', 2, 0}, {"BASE_AMT", 'N', 12, 2}}, records);
    const size_t header = 32 + 3 * 32 + 1, rec = 25;

    // The file is cut once soon after the scan starts and once far into it, so that the cut lands
    // in different reads.
    for (uint32_t keep : {10u, 250000u}) {
        writeFile("BIG.DBF", file);
        DbfTable t("tblPMT", "BIG", Mode::ReadOnly);
        t.open();
        uint32_t seen = 0;
        bool intact = true;
        t.scan([&](const char* r) {
            if (seen == 0) {  // shortened under the scan, after its first read
                // The cut leaves `keep` whole records and half of the next one.
                EXPECT_EQ(truncate("BIG.DBF", static_cast<off_t>(header + keep * rec + rec / 2)), 0);
            }
            // Each visited record, flag byte included, must equal the generated text for its
            // position, so no record may be skipped, reordered or changed.
            intact = intact && std::string(r, rec) == " " + records[seen];
            ++seen;
        });
        EXPECT_TRUE(intact) << keep;
        EXPECT_GT(seen, 0u) << keep;
        // Fewer than n records visited means the scan ended at the new end of the file, not at the
        // old one.
        EXPECT_LT(seen, static_cast<uint32_t>(n)) << keep;
        EXPECT_EQ(t.recordCount(), static_cast<int>(keep)) << keep;
        t.setFilter("PAY_TYPE = 1");
        // PAY_TYPE is 1 for odd i, so the filter keeps half of the remaining records.
        EXPECT_EQ(t.recordCount(), static_cast<int>(keep / 2)) << keep;
    }
}

}  // namespace
}  // namespace korvel::test
