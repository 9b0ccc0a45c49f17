#pragma once
// What a settings file holds, read straight from the folder: what a save
// wrote, seen as another program would load it.
#include <string>

#include "platform/settings_file.h"

namespace korvel::test {

inline SettingsTableData loadSettingsFile(const std::string& path)
{
    return decodeSettingsFile(readSettingsFile(path));
}

}  // namespace korvel::test
