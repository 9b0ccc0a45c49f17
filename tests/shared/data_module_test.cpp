// The data module's dBase tables: typed fields as the module defines them.
#include <gtest/gtest.h>

#include "shared/data_module.h"
#include "store_tables.h"

using namespace korvel;
using namespace korvel::test;

namespace {

using DataModule = TempFolderTest;

// A field's name and type as the module binds it, compared against the table's typedFields().
struct Typed {
    const char* name;
    FieldType type;
};

}  // namespace

// Each table file is written empty with its fields in reverse order; the bound list must still
// follow the module's order, so binding goes by name. Worked mapping from the cases: N with width
// 2 or 4 and no decimals binds as SmallInt, N with width 5, 10, 12 or 15 binds as Float, C binds
// as String. tblConfig binds no typed fields, so its expected list is empty.
TEST_F(DataModule, TypedFieldsOfEachTable)
{
    TdmMain dm;
    const struct {
        DbfTable* table;
        std::vector<FieldSpec> file;
        std::vector<Typed> typed;
    } cases[] = {
        {&dm.tblAlerts,
         {{"POS_NO", 'N', 2, 0}, {"ALRT_VAL", 'N', 15, 3}},
         {{"POS_NO", FieldType::SmallInt}, {"ALRT_VAL", FieldType::Float}}},
        {&dm.tblEmp,
         {{"EMP_NO", 'N', 4, 0}, {"EMP_NAME", 'C', 25, 0}},
         {{"EMP_NO", FieldType::SmallInt}, {"EMP_NAME", FieldType::String}}},
        {&dm.tblMoneyDrops,
         {{"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'N', 2, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}},
         {{"SESSION_NO", FieldType::Float},
          {"POS_NO", FieldType::SmallInt},
          {"DRAW_NO", FieldType::SmallInt},
          {"DECL_AMT", FieldType::Float}}},
        {&dm.tblDraw,
         {{"DRAW_NO", 'N', 2, 0}, {"EMP_NO", 'N', 4, 0}, {"STN_NO", 'N', 2, 0}},
         {{"DRAW_NO", FieldType::SmallInt}, {"EMP_NO", FieldType::SmallInt}, {"STN_NO", FieldType::SmallInt}}},
        {&dm.tblSLS,
         {{"BILL_NO", 'N', 10, 0}, {"PAY_TYPE", 'N', 2, 0}, {"CASH_DRAW", 'N', 2, 0}},
         {{"BILL_NO", FieldType::Float}, {"PAY_TYPE", FieldType::SmallInt}, {"CASH_DRAW", FieldType::SmallInt}}},
        {&dm.tblPMT,
         {{"BILL_NO", 'N', 10, 0}, {"PAY_TYPE", 'N', 2, 0}, {"BASE_AMT", 'N', 12, 2}},
         {{"BILL_NO", FieldType::Float}, {"PAY_TYPE", FieldType::SmallInt}, {"BASE_AMT", FieldType::Float}}},
        {&dm.tblKVPOSAlrt,
         {{"POS_NO", 'N', 2, 0}, {"ALRT_VAL", 'N', 15, 3}},
         {{"POS_NO", FieldType::SmallInt}, {"ALRT_VAL", FieldType::Float}}},
        {&dm.tblConfig, {{"SESSION_NO", 'N', 10, 0}, {"SALES_SUFX", 'C', 4, 0}, {"YEAR_SUFX", 'C', 2, 0}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table->componentName());
        // Files in reverse field order: the fields bind by name.
        std::vector<FieldSpec> reversed(c.file.rbegin(), c.file.rend());
        // tableName() is the name the module opens, so the file lands where open() looks for it.
        writeTable(c.table->tableName(), reversed, {});
        c.table->open();
        const auto& bound = c.table->typedFields();
        ASSERT_EQ(bound.size(), c.typed.size());
        for (size_t i = 0; i < bound.size(); ++i) {
            EXPECT_EQ(bound[i].name, c.typed[i].name);
            EXPECT_EQ(bound[i].type, c.typed[i].type);
        }
        c.table->close();
    }
}

TEST_F(DataModule, EmployeeNameIsTextOfTwentyFive)
{
    // The file's name field is 30 wide, but the module reads it as 25: 28 letters come back as 25,
    // leading spaces are kept, and a null stays null.
    writeTable("EMPLOYEE.DBF", {{"EMP_NO", 'N', 4, 0}, {"EMP_NAME", 'C', 30, 0}},
               {{F(1), T("ABCD")}, {F(2), T(std::string(28, 'n'))}, {F(3), T("  LEAD")}, {F(4), N()}});
    TdmMain dm;
    dm.tblEmp.open();
    ASSERT_TRUE(dm.tblEmp.first());
    EXPECT_EQ(dm.tblEmp.value("EMP_NAME").asText(), "ABCD");
    dm.tblEmp.next();
    EXPECT_EQ(dm.tblEmp.value("EMP_NAME").asText(), std::string(25, 'n'));
    dm.tblEmp.next();
    EXPECT_EQ(dm.tblEmp.value("EMP_NAME").asText(), "  LEAD");
    dm.tblEmp.next();
    EXPECT_TRUE(dm.tblEmp.value("EMP_NAME").isNull());
}

// A station field of width 5 is Float in the file, not the SmallInt the module expects, so open
// fails naming the component and leaves the table closed; a file lacking the field fails too.
TEST_F(DataModule, DrawerFileWithWrongOrMissingStationField)
{
    TdmMain dm;
    writeTable("DRAW.DBF", {{"DRAW_NO", 'N', 2, 0}, {"EMP_NO", 'N', 4, 0}, {"STN_NO", 'N', 5, 0}}, {});
    EXPECT_EQ(errorOf([&] { dm.tblDraw.open(); }),
              "tblDraw: Type mismatch for field 'STN_NO', expecting: SmallInt actual: Float");
    EXPECT_FALSE(dm.tblDraw.active());

    std::filesystem::remove("DRAW.DBF");
    writeTable("DRAW.DBF", {{"DRAW_NO", 'N', 2, 0}, {"EMP_NO", 'N', 4, 0}}, {});
    EXPECT_EQ(errorOf([&] { dm.tblDraw.open(); }), "tblDraw: Field 'STN_NO' not found");
}
