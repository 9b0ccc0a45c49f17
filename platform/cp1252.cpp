/*
 * Converts between code page 1252 bytes and UTF-16 through a 256-entry table built at compile
 * time. Each byte from 0x80 to 0x9F takes its kHigh entry, and every other byte is its own code
 * point. toByte reverses this directly for the identity ranges and by searching kHigh for the
 * rest. decode and encode apply the two maps one unit at a time.
 */
#include "cp1252.h"

#include <array>

namespace korvel::cp1252 {

namespace {

// 0x80 to 0x9F; the rest of the page is the same as the first 256 code points.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr std::array<char16_t, 256> makeTable()
{
    std::array<char16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
    return t;
}
constexpr std::array<char16_t, 256> kTable = makeTable();

}  // namespace

char16_t toChar(unsigned char byte) { return kTable[byte]; }

std::optional<unsigned char> toByte(char32_t c)
{
    // A code point from 0x80 to 0x9F is not its own byte; it reaches a byte only if kHigh holds
    // it, through the search below.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (unsigned i = 0; i < 32; ++i)
        if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

std::u16string decode(std::string_view bytes)
{
    // Each byte gives exactly one UTF-16 unit, so the output has the input's length.
    std::u16string s(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) s[i] = toChar(static_cast<unsigned char>(bytes[i]));
    return s;
}

std::optional<std::string> encode(std::u16string_view text, size_t* missingAt)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Either half of a character beyond 16 bits finds no code either.
        const std::optional<unsigned char> b = toByte(text[i]);
        if (!b) {
            // The index counts UTF-16 units, so a character outside 16 bits reports its first
            // half.
            if (missingAt) *missingAt = i;
            return std::nullopt;
        }
        out.push_back(static_cast<char>(*b));
    }
    return out;
}

}  // namespace korvel::cp1252
