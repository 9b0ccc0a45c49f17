// The settings-file reader on any bytes, as "Korvel.db" in a folder. What
// loads must save and load again unchanged.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/errors.h"
#include "platform/settings_file.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz::scratchPath("Korvel.db");
    fuzz::putFile(path, data, size);
    SettingsTableData loaded;
    try {
        loaded = decodeSettingsFile(readSettingsFile(path));
    } catch (const Error&) {
        return 0;  // a damaged file is refused with an error
    }
    SettingsTableData again;
    try {
        again = decodeSettingsFile(encodeSettingsFile(loaded, 0, 1, 0));
    } catch (const Error& e) {
        fuzz::broken(e.what());
    }
    if (!(again == loaded)) fuzz::broken("settings saved and loaded again differ");
    return 0;
}
