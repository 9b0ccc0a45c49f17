#pragma once
// Small text helpers shared by the table layer's own sources. ASCII only:
// names, keywords and numbers in files read the same whatever the process's
// locale, where the C library's character classes would follow it.
#include <cstddef>
#include <string_view>

namespace korvel {

inline char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool asciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool asciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool asciiAlnum(char c) { return asciiAlpha(c) || asciiDigit(c); }
// Blank, tab, line feed, vertical tab, form feed, carriage return.
inline bool asciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Field names and keywords compare without regard to ASCII case.
inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}

}  // namespace korvel
