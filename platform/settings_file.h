#pragma once
// The single-table file layout that begins with "ACS1", as used by "Korvel.db":
// header, table name, object-number counter, field definitions, index page
// store, slot state and fixed-size records.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

// The settings record; a field without a value is std::nullopt.
struct SettingsRecord {
    std::optional<int32_t> serverFetchInterval;
    std::optional<int32_t> posFetchInterval;
    std::optional<int32_t> redAlert;
    std::optional<std::string> posMessage;  // at most 4096 characters
    std::optional<bool> useZB;

    bool operator==(const SettingsRecord&) const = default;
};

struct SettingsFieldDef {
    std::string name;
    int32_t objectNumber = 0;
    uint8_t storageType = 0;   // 7 integer, 3 text, 21 Boolean
    uint8_t declaredType = 0;  // 7 integer, 2 text, 23 Boolean
    int32_t declaredSize = 0;  // 4096 for the text

    bool operator==(const SettingsFieldDef&) const = default;
};

// One table as the file holds it.
struct SettingsTableData {
    std::string tableName = "KorvelConfig";
    int64_t objectCounter = 0;
    std::vector<SettingsFieldDef> fields;
    std::vector<SettingsRecord> records;

    bool operator==(const SettingsTableData&) const = default;
};

// The five field definitions in their order, numbered from `counter`
// (which is raised by five).
std::vector<SettingsFieldDef> makeSettingsFields(int64_t& counter);

// The file's bytes.
std::string encodeSettingsFile(const SettingsTableData& table, uint8_t compression, uint8_t level, int32_t sizeValue);
// Parses the bytes; raises Error with the layout's error texts
// ("Invalid signature = %s. Should be %s - Native error: 10161", ...).
SettingsTableData decodeSettingsFile(const std::string& bytes);

// Writes the file through a temporary file renamed over `path`: a reader never
// sees half a file, and a failed save leaves the old file whole.
// Raises "Cannot create file. FileName = %s - Native error: 10104" and the write error.
void saveSettingsFile(const std::string& path, const SettingsTableData& table, uint8_t compression, uint8_t level,
                      int32_t sizeValue);
// The file's bytes; raises "Cannot open file. FileName = %s, Mode = 32 - Native error: 10105".
std::string readSettingsFile(const std::string& path);

}  // namespace korvel
