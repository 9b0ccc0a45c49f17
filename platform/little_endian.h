#pragma once
// Numbers stored least significant byte first, as dBase headers, integer
// fields, the settings file and bitmaps hold them, whatever the machine's
// own byte order.
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel {

// The `n` bytes at `p` (at most 8) as an unsigned number.
inline uint64_t readLe(const void* p, size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
    return v;
}
inline uint16_t readLe16(const void* p) { return static_cast<uint16_t>(readLe(p, 2)); }
inline uint32_t readLe32(const void* p) { return static_cast<uint32_t>(readLe(p, 4)); }
inline int32_t readLeI32(const void* p) { return static_cast<int32_t>(readLe32(p)); }

// Stores the low `n` bytes of `v` (at most 8) at `p`.
inline void putLe(void* p, uint64_t v, size_t n)
{
    auto* b = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void putLe32(void* p, uint32_t v) { putLe(p, v, 4); }

// Appends the low `n` bytes of `v` (at most 8) to `out`.
inline void appendLe(std::string& out, uint64_t v, size_t n)
{
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace korvel
