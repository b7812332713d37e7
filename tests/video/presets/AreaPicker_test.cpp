/*
 * Checks the area picker's drag rules against a 320 by 240 picture: a press starts an area in a
 * free slot, moves follow the pointer, and the release either registers the rectangle, frees the
 * slot as too small, or treats a tiny drag as a click that selects an existing area. The helpers
 * build a picker of that size and run a press, a midpoint move, an end move and a release.
 * Outcomes are compared by name so that a failure prints readable values.
 */
#include "video/presets/AreaPicker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Point {
    int x, y;
};

struct DragCase {
    const char* what;
    Point press, release;
    AreaPicker::Released outcome;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the registered rectangle
};

std::string Name(AreaPicker::Released r) {
    switch (r) {
        case AreaPicker::Released::None: return "None";
        case AreaPicker::Released::Registered: return "Registered";
        case AreaPicker::Released::TooSmall: return "TooSmall";
        case AreaPicker::Released::Click: return "Click";
    }
    // Reached only for a value outside the four named outcomes.
    return "?";
}

AreaPicker Picker() {
    AreaPicker p;
    p.SetOwner(320, 240);
    return p;
}

AreaPicker::Outcome Drag(AreaPicker& p, Point from, Point to) {
    EXPECT_TRUE(p.Press(from.x, from.y));
    p.Move((from.x + to.x) / 2, (from.y + to.y) / 2);
    p.Move(to.x, to.y);
    return p.Release(to.x, to.y);
}

}  // namespace

TEST(AreaPicker, AReleaseRegistersOnlyFarEnoughRightAndDownOfThePress) {
    // The smallest registered size is 10 pixels each way: (10,20) to (20,30) registers, and one
    // pixel less in either direction does not. A release left of or above the press is too small.
    // A drag of at most 5 pixels each way is a click. Points outside the picture are clamped to
    // 0..319 and 0..239.
    const DragCase cases[] = {
        {"right and down", {10, 20}, {110, 90}, AreaPicker::Released::Registered, 10, 20, 110, 90},
        {"exactly the smallest size", {10, 20}, {20, 30}, AreaPicker::Released::Registered, 10, 20, 20, 30},
        {"one pixel too narrow", {10, 20}, {19, 90}, AreaPicker::Released::TooSmall},
        {"one pixel too low", {10, 20}, {110, 29}, AreaPicker::Released::TooSmall},
        {"to the left", {110, 20}, {10, 90}, AreaPicker::Released::TooSmall},
        {"upwards", {10, 90}, {110, 20}, AreaPicker::Released::TooSmall},
        {"6 pixels right is no click", {10, 20}, {16, 20}, AreaPicker::Released::TooSmall},
        {"5 pixels each way is a click", {10, 20}, {15, 25}, AreaPicker::Released::Click},
        {"beyond the picture: clamped", {300, 200}, {400, 300}, AreaPicker::Released::Registered, 300, 200, 319, 239},
        {"above and left of it: clamped", {-20, -20}, {50, 40}, AreaPicker::Released::Registered, 0, 0, 50, 40},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.what);
        AreaPicker p = Picker();
        const AreaPicker::Outcome out = Drag(p, c.press, c.release);
        EXPECT_EQ(Name(out.kind), Name(c.outcome));
        EXPECT_FALSE(p.Drawing());
        // A registering drag on a fresh picker lands in slot 0.
        if (c.outcome == AreaPicker::Released::Registered) {
            EXPECT_EQ(out.area, 0);
            const AreaPicker::Area& a = p.At(0);
            EXPECT_EQ(a.used, 1);
            EXPECT_EQ((std::vector<int>{a.x1, a.y1, a.x2, a.y2}), (std::vector<int>{c.x1, c.y1, c.x2, c.y2}));
        } else {
            // The slot is free again: the next area takes it.
            EXPECT_EQ(p.At(0).used, 0);
            EXPECT_EQ(Name(Drag(p, {30, 30}, {80, 80}).kind), "Registered");
            EXPECT_EQ(p.At(0).x1, 30);
        }
    }
}

TEST(AreaPicker, EightAreasAtMostAndANinthIsNotStarted) {
    AreaPicker p = Picker();
    for (int i = 0; i < AreaPicker::kAreas; ++i) {
        // Each area is 20 by 30 pixels and 30 pixels right of the last, so each drag fills the
        // next slot and reports its index.
        const AreaPicker::Outcome out = Drag(p, {10 + 30 * i, 10}, {30 + 30 * i, 40});
        ASSERT_EQ(Name(out.kind), "Registered");
        EXPECT_EQ(out.area, i);
    }
    // With every slot in use the press is refused, so no drawing begins and the release has
    // nothing to end.
    EXPECT_FALSE(p.Press(5, 200));
    EXPECT_FALSE(p.Drawing());
    EXPECT_EQ(Name(p.Release(100, 230).kind), "None");
    // A freed slot is the next one taken.
    p.ClearArea(3);
    EXPECT_TRUE(p.Press(5, 200));
    EXPECT_EQ(p.Current(), 3);
}

TEST(AreaPicker, AClickSelectsTheLowestAreaUnderItEdgesIncludedElseTheLastSelected) {
    AreaPicker p = Picker();
    // Areas 0 and 1 overlap from (50,50) to (100,100), which lets the clicks below test the lowest
    // index and the inclusive edges.
    p.SetArea(0, 1, 10, 10, 100, 100);
    p.SetArea(1, 1, 50, 50, 150, 150);
    p.SetArea(5, 0, 0, 0, 319, 239);  // not in use: never hit
    // Slot 2 is the lowest free one, so this drag registers there and becomes the selection that
    // clicks fall back to.
    ASSERT_EQ(Drag(p, {200, 200}, {300, 230}).area, 2);  // the last selected

    struct ClickCase {
        Point at;
        int selected;
    };
    const ClickCase clicks[] = {
        {{60, 60}, 0},    // both hold it: the lowest index
        {{100, 100}, 0},  // corner of 0, inside 1
        {{10, 10}, 0},    // the other corner
        {{101, 101}, 1},
        {{150, 150}, 1},  // edge of 1
        {{160, 60}, 1},   // nothing there: the last selected stays
        {{250, 220}, 2},
        {{5, 5}, 2},
    };
    for (const ClickCase& c : clicks) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        ASSERT_TRUE(p.Press(c.at.x, c.at.y));
        // Each press first starts a new area in a free slot, and the click's release drops it
        // again, as checked below.
        const int started = p.Current();
        const AreaPicker::Outcome out = p.Release(c.at.x, c.at.y);
        EXPECT_EQ(Name(out.kind), "Click");
        EXPECT_EQ(out.area, c.selected);
        EXPECT_EQ(p.Current(), c.selected);
        EXPECT_EQ(p.LastSelected(), c.selected);
        EXPECT_EQ(p.At(started).used, 0);  // the area the press started is dropped
    }
}
