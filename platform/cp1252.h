#pragma once
// The 8-bit character set of the stores' text: the Western European code page 1252.
// The settings file and the alert files hold its bytes as they are; text is
// converted only where it is shown or edited.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::cp1252 {

// The character of a byte. The five codes the page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for the control characters of the same value, so that
// every byte survives a decode and an encode unchanged.
char16_t toChar(unsigned char byte);

// The byte of a character; nothing when the page has no code for it.
std::optional<unsigned char> toByte(char32_t c);

std::u16string decode(std::string_view bytes);

// The bytes of a text (UTF-16); nothing when a character has no code in the page,
// with the index of the first such one in *missingAt. Nothing is ever replaced.
std::optional<std::string> encode(std::u16string_view text, size_t* missingAt = nullptr);

}  // namespace korvel::cp1252
