/*
 * Computes the camera grid's geometry: the rectangle of each of the 64 live screens for a layout
 * and page, the first placed screen, how many screens the placement walks, the boxes inside one
 * tile, and one tick of the page rotation. CalcPaneRects writes every rectangle through
 * RectWriter, which drops indexes outside the 64 screens. The other functions take its rectangles
 * or plain settings and keep no state.
 */
#include "video/screens/GridLayout.h"

#include <algorithm>
#include <cstdint>

namespace {

class RectWriter {
public:
    explicit RectWriter(PaneRects& rects) : m_rects(rects) {}
    void Set(long long index, int left, int top, int right, int bottom) {
        if (index < 0 || index >= kLiveScreenCount) return;  // a last page may reach past the 64th screen
        m_rects[static_cast<size_t>(index)] = PaneRect{left, top, right, bottom};
    }

private:
    PaneRects& m_rects;
};

// Rows k = 0, 1 of four quarter-width columns from row 2 down, starting at index first.
void BottomQuarterRows(RectWriter& out, long long first, int w, int q, int r) {
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 4; ++j)
            out.Set(first + 4 * k + j, j * q, (2 + k) * r, j == 3 ? w : (j + 1) * q, (3 + k) * r);
}

}  // namespace

PaneRects CalcPaneRects(const GridParams& p) {
    PaneRects rects{};
    RectWriter out(rects);
    const int W = p.width, H = p.height;
    // b is the page's first screen: with paging, view x page (view 9, page 2 gives screens 18 to
    // 26); without paging every layout starts at screen 0.
    const long long b = p.scrollView == 1 ? static_cast<long long>(p.view) * p.scrollPage : 0;
    // Integer quarters; the last column ends at W rather than 4q so that it takes the remainder (W
    // 1023: q 255, last column 765 to 1023).
    const int q = W / 4, r = H / 4;

    switch (p.view) {
        case 1:
            // The one-screen layout ignores the page; a selected camera of 0 gives index -1 and
            // one above 64 gives 64 or more, which Set drops.
            out.Set(static_cast<long long>(p.selectedCamera) - 1, 0, 0, W, H);
            break;
        case 4: {
            const int w = W / 2, h = H / 2;
            for (int k = 0; k < 2; ++k) {
                out.Set(b + 2 * k, 0, k * h, w, (k + 1) * h);
                out.Set(b + 2 * k + 1, w, k * h, 2 * w, (k + 1) * h);
            }
            break;
        }
        case 6: {
            // One tile two thirds square at the top left, two thirds on its right, and a bottom
            // row of three.
            const int w1 = W / 3, w2 = (2 * W) / 3, h1 = H / 3, h2 = (2 * H) / 3;
            out.Set(b, 0, 0, w2, h2);
            out.Set(b + 1, w2, 0, W, h1);
            out.Set(b + 2, w2, h1, W, h2);
            out.Set(b + 3, 0, h2, w1, H);
            out.Set(b + 4, w1, h2, w2, H);
            out.Set(b + 5, w2, h2, W, H);
            break;
        }
        case 9: {
            const int c = W / 3, h = H / 3;
            for (int k = 0; k < 3; ++k) {
                out.Set(b + 3 * k, 0, k * h, c, (k + 1) * h);
                out.Set(b + 3 * k + 1, c, k * h, 2 * c, (k + 1) * h);
                out.Set(b + 3 * k + 2, 2 * c, k * h, W, (k + 1) * h);
            }
            break;
        }
        case 10:
            out.Set(b, 0, 0, W / 2, H / 2);
            out.Set(b + 1, W / 2, 0, W, H / 2);
            BottomQuarterRows(out, b + 2, W, q, r);
            break;
        // A top-left half-size tile, four quarter tiles filling the top right in two rows, then
        // the eight bottom tiles from screen b + 5.
        case 13:
            out.Set(b, 0, 0, W / 2, H / 2);
            for (int k = 0; k < 2; ++k) {
                out.Set(b + 1 + 2 * k, W / 2, k * r, 3 * q, (k + 1) * r);
                out.Set(b + 2 + 2 * k, 3 * q, k * r, W, (k + 1) * r);
            }
            BottomQuarterRows(out, b + 5, W, q, r);
            break;
        case 16:
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 4; ++j) out.Set(b + 4 * k + j, j * q, k * r, j == 3 ? W : (j + 1) * q, (k + 1) * r);
            break;
        default:
            break;  // 2 and anything else: no tile in the grid
    }
    return rects;
}

int FirstPlacedScreen(const PaneRect (&rects)[kLiveScreenCount]) {
    for (int i = 0; i < kLiveScreenCount; ++i) {
        const PaneRect& r = rects[i];
        if (r.left != 0 || r.top != 0 || r.right != 0 || r.bottom != 0) return i;
    }
    return -1;
}

int ShownScreenCount(int view, int scrollView, int scrollPage) {
    if (scrollView != 1) return 16;
    // View 9 on page 7 gives 72, clamped to 64; a negative result gives 0.
    const long long n = (static_cast<long long>(scrollPage) + 1) * view;
    return static_cast<int>(std::clamp<long long>(n, 0, kLiveScreenCount));
}

TileBoxes PlaceTile(const PaneRect& r, bool fullScreen) {
    TileBoxes t;
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return t;
    auto box = [](int x, int y, int w, int h) { return Box{x, y, std::max(w, 0), std::max(h, 0)}; };
    t.frame = box(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (fullScreen) {
        t.picture = t.frame;
        return t;
    }
    t.status = box(r.left, r.top, 40, 24);
    // The caption overlaps the status box by 2 pixels and reaches one past the right edge:
    // rectangle 0, 0, 100, 80 gives a caption at 38, 63 wide, and a picture at y 24, 55 high; the
    // lambda turns negative sizes into 0.
    t.label = box(r.left + 38, r.top, r.right + 1 - (r.left + 38), 24);
    t.picture = box(r.left, r.top + 24, r.right - r.left, r.bottom - 1 - (r.top + 24));
    return t;
}

PageTick RotatePage(int countdown, int scrollViewTime, int page, int view, int screensInUse) {
    PageTick t{countdown, page, false};
    // A countdown of 0 only reloads without changing the page, which is why a page lasts
    // scrollViewTime + 1 ticks.
    if (countdown == 0) {
        t.countdown = scrollViewTime;
        return t;
    }
    t.countdown = countdown - 1;
    if (t.countdown != 0) return t;
    // A layout of no screens has no pages.
    if (view <= 0 || screensInUse <= view) return t;
    // 20 screens in use at view 9 gives last page 2, so page 2 wraps to 0.
    const int last = (screensInUse - 1) / view;
    t.page = page < last ? page + 1 : 0;
    t.changed = true;
    return t;
}
