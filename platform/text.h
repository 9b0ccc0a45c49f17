#pragma once
// Small text helpers of the data layer and of the modules above it. ASCII
// only: names, keywords and numbers in files read the same whatever the
// process's locale, where the C library's character classes would follow it.
#include <cstddef>
#include <string_view>

namespace korvel {

inline char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool asciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool asciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool asciiAlnum(char c) { return asciiAlpha(c) || asciiDigit(c); }
// Blank, tab, line feed, vertical tab, form feed, carriage return.
inline bool asciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// A blank or a control character (codes 0 to 32), as field texts and
// command lines are trimmed of.
inline bool blankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Field names and keywords compare without regard to ASCII case.
inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}

// The index of the first of `items` whose name equals `name` without regard
// to ASCII case; -1 when none does. An item's name is its member `name`, or
// the item itself where it is text.
template <class Items>
int indexOfName(const Items& items, std::string_view name)
{
    int i = 0;
    for (const auto& item : items) {
        std::string_view itemName;
        if constexpr (requires { item.name; })
            itemName = item.name;
        else
            itemName = item;
        if (equalsNoCase(itemName, name)) return i;
        ++i;
    }
    return -1;
}

}  // namespace korvel
