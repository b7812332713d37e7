#pragma once
// Where a new popup box opens, as a pure function of the screen's free area, the
// popup's size, the newest popup still open and the dialog the operator works in.
//
// - The first popup opens in the middle of the area; each next one a step down and to
//   the right of the newest popup still open, back to the area's left (top) edge when
//   it would pass the right (bottom) edge.
// - A popup that would cover the active dialog goes beside it (right, else left), else
//   below or above it, keeping its other coordinate; where none of those fits in the
//   area, below or above the dialog's buttons; where that fails too, where it was.
// Every rectangle is a window's frame on the screen; the result is always in the area
// when the popup fits in it.

#include <optional>

namespace PopupPlacement {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int Right() const { return x + width; }  // one past the last column
    int Bottom() const { return y + height; }
    bool Intersects(const Rect& other) const;
    bool Contains(const Rect& other) const;
};

inline constexpr int kStep = 30;  // down and right from the newest popup still open
inline constexpr int kGap = 8;    // between a popup and the dialog it goes beside

struct Input {
    Rect area;                    // the screen's available area
    int width = 0;                // the new popup's frame
    int height = 0;
    std::optional<Point> last;    // the top-left of the newest popup still open
    std::optional<Rect> dialog;   // the active dialog, if any
    std::optional<Rect> buttons;  // the active dialog's buttons (inside it)
};

// The top-left of the new popup's frame.
Point Place(const Input& in);

}  // namespace PopupPlacement
