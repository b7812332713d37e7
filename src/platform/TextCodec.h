#pragma once
// CP932 text: conversion at the edges (Qt, file names, source literals),
// byte-safe cutting and the code page's case-insensitive comparison.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace TextCodec {

// Lead byte of a double-byte character (0x81-0x9F, 0xE0-0xFC).
inline bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// UTF-8 to CP932; nullopt when the text is not valid UTF-8 or CP932 cannot hold it.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// UTF-8 to CP932; characters CP932 cannot hold, and broken sequences, become '?'.
std::string Utf8ToCp932Lossy(std::string_view utf8);

// CP932 to UTF-8; bytes that are no CP932 character become U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);

// UTF-16LE to CP932; characters CP932 cannot hold, and broken sequences, become '?'.
std::string Utf16LeToCp932(std::string_view utf16le);

// Longest prefix of at most maxBytes bytes that does not split a double-byte character.
std::size_t SafeCutLength(std::string_view cp932, std::size_t maxBytes);
std::string Truncate(std::string_view cp932, std::size_t maxBytes);

// Case-insensitive comparison of the code page: ASCII letters fold, a lead byte and
// its trail byte compare as one character. <0, 0, >0 like strcmp.
int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

// Position of the single-byte character c at or after from, stepping over double-byte
// characters (so a trail byte 0x5C is never taken for a backslash); npos when absent.
std::size_t FindChar(std::string_view cp932, char c, std::size_t from = 0);
std::size_t FindLastChar(std::string_view cp932, char c);

// File-system names are UTF-8 on Linux. A name's bytes that CP932 cannot hold exactly
// (no UTF-8, or a character without an exact CP932 form) are carried as user-defined
// characters, so FromFsName then ToFsName gives back the same bytes for every name.
std::string ToFsName(std::string_view cp932);
std::string FromFsName(std::string_view name);
// Whether every byte of the text is part of a character that ToFsName converts (bytes
// that are no CP932 character are otherwise carried over as they are).
bool ConvertsToFsName(std::string_view cp932);

}  // namespace TextCodec

// CP932 bytes of a UTF-8 source literal. The literal must be CP932-representable.
std::string Mb(std::string_view utf8);
