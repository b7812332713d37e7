/*
 * Renders text from a fixed table of 5 x 7 bitmaps. Draw walks every pixel of the clipped box and
 * maps it to a character and a position in that character's cell. Lit scales the position down by
 * kScale and shifts it one glyph unit in before GlyphLit tests the bit. Pixels outside a glyph,
 * and characters missing from the table, come out black.
 */
#include "video/picture/StampText.h"

#include <algorithm>

namespace {

using StampText::kGlyphHeight;
using StampText::kGlyphWidth;
constexpr int kScale = 2;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;

// One row a byte, bit 4 the leftmost column.
struct Glyph {
    char c;
    std::uint8_t rows[kGlyphHeight];
};

constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'/', {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
};

const Glyph* Find(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

// Whether the cell pixel (cx, cy) of character c is lit; the glyph sits one unit in from
// the cell's left and top edges.
bool Lit(char c, int cx, int cy) { return StampText::GlyphLit(c, cx / kScale - 1, cy / kScale - 1); }

}  // namespace

namespace StampText {

bool GlyphLit(char c, int x, int y) {
    const Glyph* glyph = Find(c);
    if (!glyph || x < 0 || x >= kGlyphWidth || y < 0 || y >= kGlyphHeight) return false;
    // Column x reads bit kGlyphWidth - 1 - x, so x = 0 tests bit 4 and x = 4 tests bit 0.
    return (glyph->rows[y] >> (kGlyphWidth - 1 - x)) & 1;
}

void Draw(std::uint32_t* pixels, int width, int height, int stride, int x, int y, std::string_view text) {
    // The right edge is computed in long so that a long text at a large x cannot overflow int. For
    // example, x = -5 with two characters gives right = 19, so drawing starts at px = 0 with
    // offset 5 into the first cell.
    const long right = static_cast<long>(x) + static_cast<long>(text.size()) * kCellWidth;
    const int x0 = std::max(x, 0);
    const int x1 = static_cast<int>(std::min<long>(right, width));
    const int y0 = std::max(y, 0);
    const int y1 = std::min(y + kCellHeight, height);
    for (int py = y0; py < y1; ++py) {
        std::uint32_t* row = pixels + static_cast<long>(py) * stride;
        for (int px = x0; px < x1; ++px) {
            const int offset = px - x;
            row[px] = Lit(text[static_cast<std::size_t>(offset / kCellWidth)], offset % kCellWidth, py - y) ? kWhite : kBlack;
        }
    }
}

}  // namespace StampText
