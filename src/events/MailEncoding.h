#pragma once
// Encodings of the mail client: Base64 (RFC 2045, standard alphabet, '=' padding)
// and CP932 text to ISO-2022-JP (RFC 1468).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Base64 of the bytes of text, in one line.
std::string EncodeBase64Str(std::string_view text);
// Base64 of length bytes, in one line.
std::string EncodeBase64(const std::uint8_t* data, std::size_t length);
// Base64 in lines of at most 76 characters, each ending in CR LF.
std::string EncodeBase64Lines(const std::uint8_t* data, std::size_t length);

// CP932 text as ISO-2022-JP: ASCII as it is, double-byte characters as JIS X 0208
// between ESC $ B and ESC ( B, ending in ASCII mode. Half-width katakana become their
// full-width forms (with a following voicing mark joined where JIS X 0208 has the
// joined character); a character JIS X 0208 lacks becomes the geta mark; a control
// byte other than TAB, CR and LF, a lone lead byte or a byte that starts no character
// becomes '?'.
std::string SjisToJis(std::string_view text);
