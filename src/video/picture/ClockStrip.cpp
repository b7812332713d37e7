#include "video/picture/ClockStrip.h"

#include "platform/StringFormat.h"
#include "video/picture/StampText.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kCellWidth = StampText::kGlyphWidth + 1;
constexpr int kTop = 1;  // blank rows above the glyphs

}  // namespace

namespace ClockStrip {

std::string Text(const LocalTime& t) {
    return StrFormat(" %04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void Draw(BitmapImage& frame, const LocalTime& t) {
    if (!frame) return;
    const std::string text = Text(t);
    const int rows = std::min(kRows, frame.Height());
    const int width = frame.Width();
    for (int r = 0; r < rows; ++r) {
        // Stored rows run bottom-up: row r is strip line rows - 1 - r from the strip's top.
        const int line = rows - 1 - r;
        std::uint8_t* row = frame.Row(r);
        std::memset(row, 0xFF, static_cast<std::size_t>(width) * 3);
        for (int x = 0; x < width; ++x) {
            const std::size_t cell = static_cast<std::size_t>(x / kCellWidth);
            if (cell >= text.size()) break;
            if (StampText::GlyphLit(text[cell], x % kCellWidth, line - kTop)) std::memset(row + x * 3, 0, 3);
        }
    }
}

}  // namespace ClockStrip
