/*
 * Places a new popup in two stages. It first finds a base point, either centred in the area or
 * stepped from the newest open popup, and clamps that point into the area. If the popup at the
 * base point covers the dialog, it tries four spots beside and around the dialog. If those fail,
 * it tries two spots below and above the buttons. A candidate wins only if it lies wholly in the
 * area and misses the rectangle it avoids; when none wins, the base point stays.
 */
#include "events/PopupPlacement.h"

#include <algorithm>
#include <initializer_list>

namespace PopupPlacement {

bool Rect::Intersects(const Rect& o) const {
    // An empty rectangle never intersects anything. The edges are half-open, so two frames that
    // only touch do not count as overlapping.
    return width > 0 && height > 0 && o.width > 0 && o.height > 0 && x < o.Right() && o.x < Right() &&
           y < o.Bottom() && o.y < Bottom();
}

bool Rect::Contains(const Rect& o) const {
    return o.x >= x && o.y >= y && o.Right() <= Right() && o.Bottom() <= Bottom();
}

namespace {

// One coordinate moved so that [at, at + size) lies in [low, high), or to low when it
// cannot.
int Clamp(int at, int size, int low, int high) { return std::max(low, std::min(at, high - size)); }

Point Stepped(const Input& in) {
    const Rect& a = in.area;
    Point p;
    if (!in.last) {
        p = {a.x + (a.width - in.width) / 2, a.y + (a.height - in.height) / 2};
    } else {
        p = {in.last->x + kStep, in.last->y + kStep};
        // Each axis wraps on its own. For example, with an area at x 0 and width 1000, a popup 300
        // wide and a last x of 720, the step gives 750; 750 + 300 passes 1000, so x goes back to
        // 0.
        if (p.x + in.width > a.Right()) p.x = a.x;
        if (p.y + in.height > a.Bottom()) p.y = a.y;
    }
    // When the popup is larger than the area, the result is high - size, which is below low, so
    // the popup lands on the area's left or top edge.
    return {Clamp(p.x, in.width, a.x, a.Right()), Clamp(p.y, in.height, a.y, a.Bottom())};
}

}  // namespace

Point Place(const Input& in) {
    const Rect& a = in.area;
    const Point base = Stepped(in);
    auto at = [&](Point p) { return Rect{p.x, p.y, in.width, in.height}; };
    // The first of the candidates that lies in the area and clear of what it avoids.
    auto firstClear = [&](std::initializer_list<Point> candidates, const Rect& avoid) -> std::optional<Point> {
        for (const Point& p : candidates)
            if (a.Contains(at(p)) && !at(p).Intersects(avoid)) return p;
        return std::nullopt;
    };
    // Without a dialog, or when the base point already misses it, no candidate is tried.
    if (!in.dialog || !at(base).Intersects(*in.dialog)) return base;

    const Rect& d = *in.dialog;
    const int x = base.x, y = base.y;
    if (auto p = firstClear({{d.Right() + kGap, y}, {d.x - kGap - in.width, y}, {x, d.Bottom() + kGap},
                             {x, d.y - kGap - in.height}},
                            d))
        return *p;
    // Even a popup that covers the dialog stays at the base point when there are no buttons or it
    // misses them.
    if (!in.buttons || !at(base).Intersects(*in.buttons)) return base;
    const Rect& b = *in.buttons;
    if (auto p = firstClear({{x, b.Bottom() + kGap}, {x, b.y - kGap - in.height}}, b)) return *p;
    return base;
}

}  // namespace PopupPlacement
