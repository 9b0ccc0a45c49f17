#pragma once
// Small text helpers shared by the table layer's own sources.
#include <cctype>
#include <cstddef>
#include <string_view>

namespace korvel {

// Field names and keywords compare without regard to ASCII case.
inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace korvel
