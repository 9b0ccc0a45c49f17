// The code page's table: every byte round trips, the typographic characters at
// 0x80-0x9F, and characters the page lacks are refused, never replaced.
#include <gtest/gtest.h>

#include "platform/cp1252.h"

using namespace korvel;

TEST(Cp1252, EveryByteRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::u16string text = cp1252::decode(all);
    ASSERT_EQ(text.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(text[b], cp1252::toChar(static_cast<unsigned char>(b))) << b;
        EXPECT_EQ(cp1252::toByte(text[b]), static_cast<unsigned char>(b)) << b;
    }
    EXPECT_EQ(cp1252::encode(text), all);
    // No two bytes share a character.
    for (int a = 0; a < 256; ++a)
        for (int b = a + 1; b < 256; ++b) EXPECT_NE(text[a], text[b]) << a << " " << b;
}

TEST(Cp1252, Characters)
{
    const struct {
        unsigned char byte;
        char16_t c;
    } cases[] = {
        {0x00, u'\0'},
        {0x0D, u'\r'},
        {0x41, u'A'},
        {0x7F, 0x7F},
        {0x80, u'€'},
        {0x82, u'‚'},
        {0x84, u'„'},
        {0x85, u'…'},
        {0x8A, u'Š'},
        {0x91, u'‘'},
        {0x92, u'’'},
        {0x93, u'“'},
        {0x94, u'”'},
        {0x95, u'•'},
        {0x96, u'–'},
        {0x97, u'—'},
        {0x99, u'™'},
        {0x9F, u'Ÿ'},
        {0xA0, 0xA0},
        {0xA3, u'£'},
        {0xE9, u'é'},
        {0xFF, u'ÿ'},
        // The five undefined codes: the control characters of the same value.
        {0x81, 0x81},
        {0x8D, 0x8D},
        {0x8F, 0x8F},
        {0x90, 0x90},
        {0x9D, 0x9D},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp1252::toChar(c.byte), c.c) << int(c.byte);
        EXPECT_EQ(cp1252::toByte(c.c), c.byte) << int(c.byte);
    }
    EXPECT_EQ(cp1252::decode("caf\xe9 \x80 \x93ok\x94 \x96 1\x85"), u"café € “ok” – 1…");
    EXPECT_EQ(cp1252::encode(u"café € “ok” – 1…"), std::string("caf\xe9 \x80 \x93ok\x94 \x96 1\x85"));
}

TEST(Cp1252, CharactersOutsideThePageAreRefused)
{
    const struct {
        std::u16string text;
        size_t missingAt;
    } cases[] = {
        {u"→", 0},
        {u"ab→c", 2},
        {u"5 ₤", 2},                               // lira sign, not the pound sign
        {u"x\x0080", 1},                           // the control code whose byte is the euro sign
        {u"\x0100", 0},                            // just past the first 256
        {u"ok 😀", 3},                              // beyond 16 bits
        {std::u16string(1, char16_t(0xDC00)), 0},  // a lone surrogate
    };
    for (const auto& c : cases) {
        size_t at = 99;
        EXPECT_EQ(cp1252::encode(c.text, &at), std::nullopt);
        EXPECT_EQ(at, c.missingAt);
    }
    EXPECT_EQ(cp1252::toByte(0x20AC + 0x10000), std::nullopt);
    EXPECT_EQ(cp1252::encode(u""), std::string());
}
