#pragma once
// Small dBase files for the data module's tests, written through the table layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf_table.h"

// Creates `path` with `fields` and appends `rows` (values in field order).
inline void makeDbf(const std::string& path, const std::vector<korvel::FieldSpec>& fields,
                    const std::vector<std::vector<korvel::Value>>& rows)
{
    ASSERT_TRUE(korvel::DbfTable::create(path, fields)) << path;
    korvel::DbfTable t("tblTest", path, korvel::DbfTable::Mode::ReadWrite);
    t.open();
    for (const auto& r : rows) t.appendRecord(r);
    t.close();
}

inline korvel::Value N(double v) { return korvel::Value::of(v); }
inline korvel::Value T(const std::string& v) { return korvel::Value::of(v); }
inline const korvel::Value kBlank = korvel::Value::null();
