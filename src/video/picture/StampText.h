#pragma once
// A small built-in font for stamping the playback time ("2026/3/9 07:05:01") into a
// picture: digits, '/', ':' and blanks, white on an opaque black box. Other characters
// come out as blanks.

#include <cstdint>
#include <string_view>

namespace StampText {

// Size of one character cell in pixels.
constexpr int kCellWidth = 12;
constexpr int kCellHeight = 18;

// The built-in 5 x 7 glyphs: whether pixel (x, y) of character c's glyph is lit; false
// outside the glyph and for characters without one.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
bool GlyphLit(char c, int x, int y);

// Draws text with its top-left corner at (x, y) into a BGRX picture (rows top-down,
// stride in pixels), clipped to the picture.
void Draw(std::uint32_t* pixels, int width, int height, int stride, int x, int y, std::string_view text);

}  // namespace StampText
