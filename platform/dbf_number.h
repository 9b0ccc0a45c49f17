#pragma once
// The decimal text of dBase numeric fields, read with '.' whatever the
// process's locale: by the field codec and by the selections.
#include <bit>
#include <cstdint>
#include <cstring>

namespace korvel {

// What the text of a numeric field holds.
enum class NumText { Blank, Number, NotNumber };
// Reads the blank-padded decimal text of a numeric field; `out` is set for Number.
NumText parseNumText(const char* text, int width, double& out);
// Reads decimal digits with at most one point, and nothing else (no sign, no
// blank); false when [p, e) is not such a text. Too large a value reads as
// infinity.
bool readDecimal(const char* p, const char* e, double& out);

namespace number_text {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Eight digit characters at once, loaded as a little-endian word (first
// character in the low byte): whether all eight are digits, and their value.
// Digits taken one by one form a chain of eight multiply-adds, each waiting
// for the one before; here three multiplications combine them in pairs, then
// fours, then the eight.
inline bool eightDigits(uint64_t w)
{
    // A byte above '9' gets its high bit from the addition, one below '0' from the subtraction.
    return (((w + 0x4646464646464646ULL) | (w - 0x3030303030303030ULL)) & 0x8080808080808080ULL) == 0;
}

inline uint32_t eightDigitsValue(uint64_t w)
{
    w -= 0x3030303030303030ULL;
    w = w * 10 + (w >> 8);  // each byte pair: tens and units
    w = (((w & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
         (((w >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
        32;
    return static_cast<uint32_t>(w);
}

}  // namespace number_text

// The value of a numeric field's text, blank and not a number read 0. The
// usual right-aligned plain number is read inline (a selection reads it for
// every record); anything else goes the long way.
inline double fieldNumber(const char* p, int width)
{
    using namespace number_text;
    const char* e = p + width;
    const char* q = p;
    while (q < e && *q == ' ') ++q;
    bool neg = q < e && *q == '-';
    q += neg;
    uint64_t v = 0;
    int n = 0, frac = 0;
    unsigned d;
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t w;
        while (e - q >= 8 && (std::memcpy(&w, q, 8), eightDigits(w))) {
            v = v * 100000000 + eightDigitsValue(w);
            q += 8;
            n += 8;
        }
    }
    for (; q < e && (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q, ++n) v = v * 10 + d;
    if (q < e && *q == '.')
        for (++q; q < e && (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q, ++n, ++frac) v = v * 10 + d;
    if (q == e && n > 0 && n <= 15) {
        double x = static_cast<double>(v);
        if (frac) x /= kPow10[frac];
        return neg ? -x : x;
    }
    double x;
    return parseNumText(p, width, x) == NumText::Number ? x : 0.0;
}

}  // namespace korvel
