// Numbers in the files' own byte order, least significant byte first,
// whatever the machine's.
#include <gtest/gtest.h>

#include <string>

#include "platform/little_endian.h"

namespace korvel::test {
namespace {

TEST(LittleEndian, ReadsAndWritesTheLowByteFirst)
{
    const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A};
    EXPECT_EQ(readLe16(bytes), 0x5678u);
    EXPECT_EQ(readLe32(bytes), 0x12345678u);
    EXPECT_EQ(readLe(bytes, 8), 0x9ABCDEF012345678ull);
    EXPECT_EQ(readLe(bytes, 3), 0x345678u);
    EXPECT_EQ(readLeI32(bytes + 4), static_cast<int32_t>(0x9ABCDEF0u));  // negative

    unsigned char out[8] = {};
    putLe32(out, 0x12345678u);
    putLe(out + 4, 0x9ABCDEF0u, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), std::string(reinterpret_cast<const char*>(bytes), 8));

    std::string appended;
    appendLe(appended, 0x9ABCDEF012345678ull, 8);
    appendLe(appended, 0xFFFF0102u, 2);  // only the low bytes
    EXPECT_EQ(appended, std::string(reinterpret_cast<const char*>(bytes), 8) + "\x02\x01");
}

}  // namespace
}  // namespace korvel::test
