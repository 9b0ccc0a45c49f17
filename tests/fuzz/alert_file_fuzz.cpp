// The alert-file reader on any bytes, as "KVAlert1.alt" in a folder: the line
// it gives is the first line as the client shows it (or the start of it).
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/errors.h"
#include "shared/alert_file.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz::scratchPath(alertFileName(1));
    fuzz::putFile(path, data, size);

    // Up to the first LF or byte 26, carriage returns left out.
    std::string expected;
    for (size_t i = 0; i < size && data[i] != '\n' && data[i] != 26; ++i)
        if (data[i] != '\r') expected.push_back(static_cast<char>(data[i]));

    if (!fileExists(path)) fuzz::broken("the alert file is not seen");
    std::string line;
    try {
        line = readFirstLine(path);
    } catch (const Error& e) {
        fuzz::broken(e.what());  // a plain readable file
    }
    if (std::string_view(expected).substr(0, line.size()) != line) fuzz::broken("not the file's first line");
    return 0;
}
