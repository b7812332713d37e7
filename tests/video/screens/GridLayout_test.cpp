/*
 * Checks the grid layout helpers as plain functions: CalcPaneRects gives one rectangle per live
 * screen, ShownScreenCount says how many screens the paging reaches, PlaceTile splits a rectangle
 * into frame, status, label and picture boxes, and RotatePage advances the page rotation by one
 * tick. Expected rectangles are compared as maps from screen index to {left, top, right, bottom},
 * so a screen left all zero counts as not shown. RotatePage keeps no state between calls, so each
 * test feeds the countdown and page it returns back into the next call.
 */
#include "video/screens/GridLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// An all-zero rectangle marks a screen that is not shown; a real tile at the origin still has a
// nonzero right or bottom, so it is not mistaken for one.
bool IsZero(const PaneRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// The screens that got a rectangle, with their rectangles.
std::map<int, std::vector<int>> Shown(const PaneRects& rects) {
    std::map<int, std::vector<int>> shown;
    for (int i = 0; i < kLiveScreenCount; ++i)
        if (!IsZero(rects[i])) shown[i] = {rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
    return shown;
}

// One table row. The name goes into SCOPED_TRACE so a failing row can be identified, and an empty
// expected map means no screen gets a rectangle.
struct LayoutCase {
    const char* name;
    GridParams params;
    std::map<int, std::vector<int>> expected;
};

}  // namespace

TEST(GridLayout, RectanglesOfEveryLayout) {
    // Each GridParams is written as layout, 1-based selected camera, paging flag, page, width,
    // height, so camera 5 in the one-screen layout fills screen index 4. Odd sizes show the
    // integer division: at 4 screens on 801x601 the tiles end at 800 and 600, at 9 screens only
    // the last column is stretched to 641, and at 10 screens the top tiles are 301 tall while the
    // lower rows start at 300.
    const LayoutCase cases[] = {
        {"one screen shows the selected camera", {1, 5, 0, 0, 640, 480}, {{4, {0, 0, 640, 480}}}},
        {"one screen ignores the page", {1, 2, 1, 3, 640, 480}, {{1, {0, 0, 640, 480}}}},
        {"4 screens, right column ends at 2*(W/2)",
         {4, 1, 0, 0, 801, 601},
         {{0, {0, 0, 400, 300}}, {1, {400, 0, 800, 300}}, {2, {0, 300, 400, 600}}, {3, {400, 300, 800, 600}}}},
        {"6 screens",
         {6, 1, 0, 0, 800, 600},
         {{0, {0, 0, 533, 400}},
          {1, {533, 0, 800, 200}},
          {2, {533, 200, 800, 400}},
          {3, {0, 400, 266, 600}},
          {4, {266, 400, 533, 600}},
          {5, {533, 400, 800, 600}}}},
        {"9 screens, last column reaches the edge",
         {9, 1, 0, 0, 641, 481},
         {{0, {0, 0, 213, 160}},
          {1, {213, 0, 426, 160}},
          {2, {426, 0, 641, 160}},
          {3, {0, 160, 213, 320}},
          {4, {213, 160, 426, 320}},
          {5, {426, 160, 641, 320}},
          {6, {0, 320, 213, 480}},
          {7, {213, 320, 426, 480}},
          {8, {426, 320, 641, 480}}}},
        {"10 screens",
         {10, 1, 0, 0, 802, 602},
         {{0, {0, 0, 401, 301}},
          {1, {401, 0, 802, 301}},
          {2, {0, 300, 200, 450}},
          {3, {200, 300, 400, 450}},
          {4, {400, 300, 600, 450}},
          {5, {600, 300, 802, 450}},
          {6, {0, 450, 200, 600}},
          {7, {200, 450, 400, 600}},
          {8, {400, 450, 600, 600}},
          {9, {600, 450, 802, 600}}}},
        {"13 screens",
         {13, 1, 0, 0, 800, 600},
         {{0, {0, 0, 400, 300}},
          {1, {400, 0, 600, 150}},
          {2, {600, 0, 800, 150}},
          {3, {400, 150, 600, 300}},
          {4, {600, 150, 800, 300}},
          {5, {0, 300, 200, 450}},
          {6, {200, 300, 400, 450}},
          {7, {400, 300, 600, 450}},
          {8, {600, 300, 800, 450}},
          {9, {0, 450, 200, 600}},
          {10, {200, 450, 400, 600}},
          {11, {400, 450, 600, 600}},
          {12, {600, 450, 800, 600}}}},
        {"two-screen layouts show no tile", {2, 1, 0, 0, 800, 600}, {}},
        {"an unknown layout shows no tile", {3, 1, 0, 0, 800, 600}, {}},
        {"one screen with no selected camera shows nothing", {1, 0, 0, 0, 800, 600}, {}},
        {"one screen with a camera past 64 shows nothing", {1, 65, 0, 0, 800, 600}, {}},
        {"paging at 4 screens, page 1", {4, 1, 1, 1, 400, 300},
         {{4, {0, 0, 200, 150}}, {5, {200, 0, 400, 150}}, {6, {0, 150, 200, 300}}, {7, {200, 150, 400, 300}}}},
        {"page ignored while paging is off", {4, 1, 0, 5, 400, 300},
         {{0, {0, 0, 200, 150}}, {1, {200, 0, 400, 150}}, {2, {0, 150, 200, 300}}, {3, {200, 150, 400, 300}}}},
        {"the last page at 9 screens holds only screen 63", {9, 1, 1, 7, 900, 600}, {{63, {0, 0, 300, 200}}}},
        {"the last page at 13 screens stops at screen 63", {13, 1, 1, 4, 800, 600},
         {{52, {0, 0, 400, 300}},
          {53, {400, 0, 600, 150}},
          {54, {600, 0, 800, 150}},
          {55, {400, 150, 600, 300}},
          {56, {600, 150, 800, 300}},
          {57, {0, 300, 200, 450}},
          {58, {200, 300, 400, 450}},
          {59, {400, 300, 600, 450}},
          {60, {600, 300, 800, 450}},
          {61, {0, 450, 200, 600}},
          {62, {200, 450, 400, 600}},
          {63, {400, 450, 600, 600}}}},
        {"a page wholly past the 64 screens shows nothing", {16, 1, 1, 4, 800, 600}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Shown(CalcPaneRects(c.params)), c.expected);
    }
}

// Columns are 200 wide with the last stretched to 801, but rows are 150 tall and stop at 600, so
// pixel row 600 gets no tile; every screen from 16 on stays zero.
TEST(GridLayout, SixteenScreensOn801By601LeaveTheLastRowUncovered) {
    PaneRects rects = CalcPaneRects({16, 1, 0, 0, 801, 601});
    const int cols[] = {0, 200, 400, 600, 801};
    const int rows[] = {0, 150, 300, 450, 600};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) {
            const PaneRect& r = rects[4 * k + j];
            EXPECT_EQ(r.left, cols[j]);
            EXPECT_EQ(r.right, cols[j + 1]);
            EXPECT_EQ(r.top, rows[k]);
            EXPECT_EQ(r.bottom, rows[k + 1]);
        }
    for (int i = 16; i < kLiveScreenCount; ++i) EXPECT_TRUE(IsZero(rects[i])) << i;
}

TEST(GridLayout, ShownScreenCount) {
    struct Case {
        // Each row is {layout, paging flag, page, expected}. With paging off the count is 16
        // whatever the layout; with it on it is layout times (page + 1), capped at 64, so 4
        // screens on page 1 give 8 and 9 screens on page 7 give 72, capped to 64. A page of
        // 2147483647 must still give 64.
        int view, scroll, page, expected;
    } cases[] = {
        {16, 0, 0, 16}, {4, 0, 9, 16}, {1, 0, 0, 16}, {4, 1, 0, 4},     {4, 1, 1, 8},
        {9, 1, 7, 64},  {13, 1, 4, 64}, {16, 1, 9, 64}, {0, 1, 3, 0},   {9, 1, 2147483647, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownScreenCount(c.view, c.scroll, c.page), c.expected)
            << c.view << " " << c.scroll << " " << c.page;
}

TEST(GridLayout, TileBoxes) {
    // Box reads as x, y, width, height: the 100..300 by 50..250 rectangle gives a 200x200 frame, a
    // 40x24 status box in the corner, a label starting 38 pixels in and 163 wide, and a picture
    // starting 24 pixels down and 175 tall.
    TileBoxes t = PlaceTile({100, 50, 300, 250}, false);
    EXPECT_EQ(t.frame, (Box{100, 50, 200, 200}));
    EXPECT_EQ(t.status, (Box{100, 50, 40, 24}));
    EXPECT_EQ(t.label, (Box{138, 50, 163, 24}));  // one pixel past the right edge
    EXPECT_EQ(t.picture, (Box{100, 74, 200, 175}));

    // With the flag set, the picture takes the whole frame and the status and label boxes are
    // empty.
    t = PlaceTile({100, 50, 300, 250}, true);
    EXPECT_EQ(t.frame, (Box{100, 50, 200, 200}));
    EXPECT_EQ(t.picture, (Box{100, 50, 200, 200}));
    EXPECT_EQ(t.status, Box{});
    EXPECT_EQ(t.label, Box{});

    // A screen without a rectangle shows none of its windows.
    t = PlaceTile({}, false);
    EXPECT_EQ(t.frame, Box{});
    EXPECT_EQ(t.status, Box{});
    EXPECT_EQ(t.label, Box{});
    EXPECT_EQ(t.picture, Box{});

    // Too small for caption and picture: sizes stop at zero.
    t = PlaceTile({0, 0, 30, 20}, false);
    // The label width (30 - 38) and the picture height (20 - 24) would both go negative. They
    // clamp to 0, while the boxes keep their usual 38 and 24 pixel offsets.
    EXPECT_EQ(t.label, (Box{38, 0, 0, 24}));
    EXPECT_EQ(t.picture, (Box{0, 24, 30, 0}));
}

namespace {
// Runs ticks of the rotation and returns the page after each.
std::vector<int> Pages(int ticks, int time, int view, int inUse, int countdown = 0, int page = 0) {
    std::vector<int> pages;
    for (int i = 0; i < ticks; ++i) {
        PageTick t = RotatePage(countdown, time, page, view, inUse);
        countdown = t.countdown;
        page = t.page;
        pages.push_back(page);
    }
    return pages;
}
}  // namespace

// Starting from a countdown of 0 with a time of 3, page 0 shows for three ticks. Each later page
// holds for four: the tick that changes to it plus three more.
TEST(GridLayout, PagesAlternateAndLastTimePlusOneTicks) {
    // 4 screens, screens 0..5 in use: pages 0 and 1, four ticks each with a time of 3.
    EXPECT_EQ(Pages(12, 3, 4, 6), (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1}));
}

TEST(GridLayout, NoPageChangeWhileOnePageHoldsEveryScreenInUse) {
    // Four screens in use at four per page, or none in use, fit on one page, so the page stays 0.
    EXPECT_EQ(Pages(10, 1, 4, 4), std::vector<int>(10, 0));
    EXPECT_EQ(Pages(10, 1, 4, 0), std::vector<int>(10, 0));
    // A layout of no screens has no pages (and no division by zero).
    EXPECT_EQ(Pages(10, 1, 0, 5), std::vector<int>(10, 0));
}

TEST(GridLayout, ScreenSixtyThreeAtNineScreensGivesEightPages) {
    // 64 screens in use at nine per page need 8 pages, 0 through 7, and 19 ticks with a time of 1
    // give nine changes.
    std::vector<int> pages = Pages(2 * 9 + 1, 1, 9, 64);
    // Every second tick changes the page: 1, 2, ... 7, then back to 0.
    std::vector<int> changes;
    int last = 0;
    for (int p : pages)
        if (p != last) changes.push_back(last = p);
    EXPECT_EQ(changes, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
    // Every page must start at a screen index no greater than 63.
    for (int p : pages) EXPECT_LE(9 * p, 63);
}

TEST(GridLayout, APageBeyondTheLastWrapsToTheFirst) {
    // Screens were freed while page 5 showed: the next change goes back to page 0.
    PageTick t = RotatePage(1, 3, 5, 4, 6);
    EXPECT_TRUE(t.changed);
    EXPECT_EQ(t.page, 0);
    EXPECT_EQ(t.countdown, 0);
}
