// The field-value codec: a field's bytes in a record to a typed value and back.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "dbf_number.h"
#include "dbf_table_impl.h"
#include "little_endian.h"

namespace korvel {

namespace {

// Number text right-aligned in the field's width, as long as it comes out:
// with many decimals it may be far longer than the field. Written with '.'
// whatever the process's locale, as every dBase reader expects; the C
// library's formatting would follow the locale.
std::string rightAligned(int width, std::string text)
{
    // Pads on the left only and never cuts; a longer text comes back whole, and encode's length
    // check catches it.
    if (text.size() < static_cast<size_t>(width)) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
}

std::string formatNumber(int width, int decimals, double x)
{
    // Room for the 309 digits of the largest double, a sign, a point and the decimals.
    std::string text(320 + static_cast<size_t>(decimals), '\0');
    // Gives exactly decimals digits after the point, e.g. 3.14159 with 2 decimals becomes "3.14",
    // then "  3.14" in width 6.
    const auto r = std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed, decimals);
    // The empty result cannot match a positive width, so encode reports the value as too wide.
    if (r.ec != std::errc()) return {};
    text.resize(static_cast<size_t>(r.ptr - text.data()));
    return rightAligned(width, std::move(text));
}

std::string formatWhole(int width, long long v)
{
    // The most negative long long takes 20 characters, which fit.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return rightAligned(width, std::string(buf, r.ptr));
}

}  // namespace

FieldType fieldTypeOf(char letter, int width, int decimals)
{
    switch (letter) {
    // A whole 'N' field of at most four characters reads as SmallInt, since "9999" and "-999" fit
    // 16 bits; N(5,0) or any decimals read as Float.
    case 'N': return decimals == 0 && width <= 4 ? FieldType::SmallInt : FieldType::Float;
    case 'F': return FieldType::Float;
    case 'I': return FieldType::Integer;
    case 'L': return FieldType::Boolean;
    case 'D': return FieldType::Date;
    case 'M': return FieldType::Memo;
    case 'B':
    case 'G':
    case 'P': return FieldType::Blob;
    // Any other letter, 'C' included, reads as text.
    default: return FieldType::String;
    }
}

bool sameFieldFamily(FieldType a, FieldType b)
{
    // Both integer types share one family, so a typed SmallInt binding accepts an 'I' field and
    // the reverse; every other type matches itself.
    auto family = [](FieldType t) {
        switch (t) {
        case FieldType::SmallInt:
        case FieldType::Integer: return 0;
        case FieldType::Float: return 1;
        case FieldType::String: return 2;
        default: return 3 + static_cast<int>(t);
        }
    };
    return family(a) == family(b);
}

const char* fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::SmallInt: return "SmallInt";
    case FieldType::Integer: return "Integer";
    case FieldType::Float: return "Float";
    case FieldType::String: return "String";
    case FieldType::Boolean: return "Boolean";
    case FieldType::Date: return "Date";
    case FieldType::Memo: return "Memo";
    case FieldType::Blob: return "Blob";
    }
    return "Unknown";
}

double Value::asFloat() const
{
    switch (kind) {
    case Kind::Int: return static_cast<double>(i);
    case Kind::Float: return f;
    case Kind::Text: {
        double v = 0;
        // Text that is blank or not a number counts as 0.
        return parseNumText(s.data(), static_cast<int>(s.size()), v) == NumText::Number ? v : 0.0;
    }
    default: return 0;
    }
}

int64_t Value::asInt() const
{
    switch (kind) {
    case Kind::Int: return i;
    // Rounds half away from zero (2.5 gives 3, -2.5 gives -3); NaN and infinities give 0.
    case Kind::Float: return std::isfinite(f) ? std::llround(f) : 0;
    case Kind::Text: {
        // Text goes through asFloat, so "12.6" gives 13.
        double v = asFloat();
        return std::isfinite(v) ? std::llround(v) : 0;
    }
    default: return 0;
    }
}

std::string Value::asText() const
{
    switch (kind) {
    case Kind::Int: return std::to_string(i);
    case Kind::Float: {
        char buf[64];
        // The shortest text that reads back to the same double, e.g. 0.1 gives "0.1".
        auto r = std::to_chars(buf, buf + sizeof buf, f);
        return std::string(buf, r.ptr);
    }
    case Kind::Text: return s;
    // Null reads as empty text.
    default: return {};
    }
}

Value decodeField(const FieldDef& def, const char* record)
{
    const char* p = record + def.offset;
    switch (def.type) {
    case FieldType::SmallInt:
    case FieldType::Float: {
        double v = 0;
        NumText k = parseNumText(p, def.width, v);
        // Only blanks make an empty number: NULs or other control characters
        // are text that is not a number.
        if (k == NumText::Blank && std::all_of(p, p + def.width, [](char c) { return c == ' '; })) return Value::null();
        // Text that is not a number reads as 0 rather than null.
        if (k != NumText::Number) v = 0;
        if (def.type == FieldType::Float) return Value::of(v);
        // The value is clamped to the 16-bit range before rounding, so the cast cannot wrap; "
        // 2.5" reads as 3.
        return Value::of(static_cast<int64_t>(static_cast<int16_t>(std::llround(std::clamp(v, -32768.0, 32767.0)))));
    }
    case FieldType::Integer: {
        // An 'I' field narrower than its four binary bytes has no value.
        if (def.width < 4) return Value::null();
        return Value::of(static_cast<int64_t>(readLeI32(p)));
    }
    case FieldType::Boolean:
        // The `*p` test rejects the NUL that strchr matches as the string's end. Any byte other
        // than these eight letters reads as null.
        if (std::strchr("TtYy", *p) && *p) return Value::of(1);
        if (std::strchr("FfNn", *p) && *p) return Value::of(0);
        return Value::null();
    default: {
        int n = def.width;
        while (n > 0 && p[n - 1] == ' ') --n;
        bool blank = true;
        // A field of only blanks and control codes, such as one full of NULs, reads as null.
        for (int i = 0; i < n && blank; ++i) blank = static_cast<unsigned char>(p[i]) <= ' ';
        if (blank) return Value::null();
        return Value::of(std::string(p, static_cast<size_t>(n)));
    }
    }
}

Value decodeTyped(const DbfTable::Bound& typed, const FieldDef& def, const char* record)
{
    Value v = decodeField(def, record);
    // Text longer than the bound size is cut to it; size 0 leaves it whole.
    if (v.kind == Value::Kind::Text && typed.size > 0 && v.s.size() > static_cast<size_t>(typed.size))
        v.s.resize(static_cast<size_t>(typed.size));
    return v;
}

void DbfTable::Impl::encode(const FieldDef& f, const Value& v, char* record) const
{
    char* p = record + f.offset;
    auto tooWide = [&](const std::string& text) {
        fail("Value " + text + " does not fit field '" + f.name + "' (width " + std::to_string(f.width) + ")");
    };
    checkIntegerWidth(f);
    if (v.isNull()) {
        // A null 'I' field becomes zero bytes across its width; every other null field becomes
        // blanks.
        std::memset(p, f.dbfType == 'I' ? 0 : ' ', static_cast<size_t>(f.width));
        return;
    }
    switch (f.dbfType) {
    case 'N':
    case 'F': {
        double x = v.asFloat();
        if (v.kind == Value::Kind::Text) {
            NumText k = parseNumText(v.s.data(), static_cast<int>(v.s.size()), x);
            // Blank text stores as null, so "  " clears a numeric field.
            if (k == NumText::Blank) return encode(f, Value::null(), record);
            if (k == NumText::NotNumber) fail("'" + v.s + "' is not a valid number for field '" + f.name + "'");
        }
        if (!std::isfinite(x)) tooWide(v.asText());
        // Int values in a field with no decimals skip the double, so integers past 2^53 keep every
        // digit.
        const bool whole = f.decimals == 0 && v.kind == Value::Kind::Int;
        std::string text =
            whole ? formatWhole(f.width, static_cast<long long>(v.i)) : formatNumber(f.width, f.decimals, x);
        // -0.001 in N(5,2) formats as "-0.00", which holds only these characters, so it is
        // rewritten as " 0.00".
        if (x < 0 && std::strspn(text.c_str(), " -0.") == text.size())  // rounds to "-0": store 0
            text = formatNumber(f.width, f.decimals, 0.0);
        // 123456 in N(5,0) gives six characters and is reported as too wide.
        if (text.size() != static_cast<size_t>(f.width)) tooWide(text);  // padded: shorter only on failure
        std::memcpy(p, text.data(), static_cast<size_t>(f.width));
        return;
    }
    case 'I': {
        int64_t x = v.asInt();
        // Values outside 32 bits are reported, not wrapped; text arrives here through asInt's
        // rounding.
        if (x < INT32_MIN || x > INT32_MAX) tooWide(v.asText());
        putLe32(p, static_cast<uint32_t>(x));
        return;
    }
    case 'L': {
        // strchr finds a NUL too: a text that starts with one is not "true".
        bool yes = v.kind == Value::Kind::Text ? !v.s.empty() && v.s[0] && std::strchr("TtYy", v.s[0]) : v.asInt() != 0;
        *p = yes ? 'T' : 'F';
        return;
    }
    case 'C':
    case 'D': {
        // 'D' takes the value's text as it stands, with no date check here.
        std::string s = v.asText();
        // Longer text is cut to the field: "ABCDEF" in C(4) stores "ABCD", and shorter text is
        // blank-padded.
        size_t n = std::min(s.size(), static_cast<size_t>(f.width));
        std::memcpy(p, s.data(), n);
        std::memset(p + n, ' ', static_cast<size_t>(f.width) - n);
        return;
    }
    // Field letters other than N, F, I, L, C and D have no encoding here.
    default: fail(std::string("Cannot write a field of type ") + fieldTypeName(f.type) + ": '" + f.name + "'");
    }
}

}  // namespace korvel
