/*
 * Each case checks where PopupPlacement::Place puts the top-left corner of a popup, given the
 * usable area, the corner of the newest open popup, and an optional dialog with its button row.
 * With no popup open, the popup is centred in the area. Otherwise it steps 30 right and 30 down
 * from the last one, and wraps to the area's edge on any axis it would leave. A covered dialog
 * pushes it beside, below or above the dialog with an 8-pixel gap, or clear of the buttons. Every
 * result must lie inside the area and off the buttons.
 */
#include "events/PopupPlacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using PopupPlacement::Point;
using PopupPlacement::Rect;

namespace {

// An empty optional means no open popup, no dialog or no buttons.
struct Case {
    const char* what;
    Rect area;
    std::optional<Point> last;
    std::optional<Rect> dialog;
    std::optional<Rect> buttons;
    Point expected;
};

const Rect kScreen{0, 0, 1920, 1080};
// The area is 1000 rows high starting at row 24, so its bottom edge is row 1024.
const Rect kBelowAPanel{0, 24, 1280, 1000};  // a panel takes the top 24 rows
// A popup of 300 x 120; the event settings list in the middle of the screen, its buttons
// along its bottom.
const Rect kDialog{560, 300, 800, 480};
// The buttons span x 1100 to 1350 and y 740 to 770, inside the dialog's 560 to 1360 by 300 to 780.
const Rect kDialogButtons{1100, 740, 250, 30};

}  // namespace

TEST(PopupPlacement, StepsFromTheNewestOpenPopupWrapsInTheAreaAndKeepsClearOfTheDialog) {
    // Worked centres: (1920 - 300) / 2 = 810 and (1080 - 120) / 2 = 480; below the panel (1280 -
    // 300) / 2 = 490 and 24 + 440 = 464. Beside the dialog on the right is 1360 + 8 = 1368, on the
    // left 1000 - 300 - 8 = 692, below 700 + 8 = 708, above 400 - 120 - 8 = 272.
    const Case cases[] = {
        {"the first popup: the middle of the area", kScreen, {}, {}, {}, {810, 480}},
        {"the middle of an area below a panel", kBelowAPanel, {}, {}, {}, {490, 464}},
        {"a step down and right of the newest open popup", kScreen, Point{810, 480}, {}, {}, {840, 510}},
        {"past the right edge: back to the left edge, still a step down", kScreen, Point{1600, 300}, {}, {}, {0, 330}},
        {"past the bottom edge: back to the top edge, still a step right", kScreen, Point{400, 940}, {}, {}, {430, 0}},
        {"past both edges: the area's corner", kBelowAPanel, Point{1000, 900}, {}, {}, {0, 24}},
        {"a popup left outside the area is brought back in", kScreen, Point{-500, -500}, {}, {}, {0, 0}},
        {"a dialog the popup does not touch changes nothing", kScreen, Point{100, 100}, kDialog, kDialogButtons,
         {130, 130}},
        {"over the dialog: beside it on the right, at the same height", kScreen, {}, kDialog, kDialogButtons,
         {1368, 480}},
        {"stepped on beside the dialog", kScreen, Point{1368, 480}, kDialog, kDialogButtons, {1398, 510}},
        {"no room on the right: on the left", kScreen, {}, Rect{1000, 300, 900, 480}, {}, {692, 480}},
        {"no room on either side: below it", kScreen, {}, Rect{200, 200, 1600, 500}, {}, {810, 708}},
        {"no room beside or below: above it", kScreen, {}, Rect{200, 400, 1600, 600}, {}, {810, 272}},
        {"a dialog over the whole area: below its buttons", kScreen, {}, Rect{0, 0, 1920, 1080},
         Rect{700, 500, 600, 40}, {810, 548}},
        {"buttons at the bottom of the area: above them", kScreen, Point{780, 930}, Rect{0, 0, 1920, 1080},
         Rect{700, 1000, 600, 40}, {810, 872}},
        {"a dialog over the whole area and clear of its buttons: where it was", kScreen, {}, Rect{0, 0, 1920, 1080},
         Rect{1600, 1000, 300, 40}, {810, 480}},
    };
    // Every case uses the same 300 x 120 popup, so the expected corners depend only on area, last
    // popup, dialog and buttons.
    for (const Case& c : cases) {
        PopupPlacement::Input in;
        in.area = c.area;
        in.width = 300;
        in.height = 120;
        in.last = c.last;
        in.dialog = c.dialog;
        in.buttons = c.buttons;
        const Point p = PopupPlacement::Place(in);
        EXPECT_EQ(p, c.expected) << c.what << ": got " << p.x << "," << p.y;
        const Rect popup{p.x, p.y, 300, 120};
        // Besides the exact corner, these two checks hold for every case: the popup stays inside
        // the area and never touches the buttons.
        EXPECT_TRUE(c.area.Contains(popup)) << c.what;
        if (c.buttons) {
            EXPECT_FALSE(popup.Intersects(*c.buttons)) << c.what;
        }
    }
}

// A popup wider and taller than the area cannot be stepped or centred; it goes to the area's
// corner whether or not a popup is already open.
TEST(PopupPlacement, APopupLargerThanTheAreaOpensAtItsCorner) {
    PopupPlacement::Input in;
    in.area = kBelowAPanel;
    in.width = 2000;
    in.height = 1200;
    EXPECT_EQ(PopupPlacement::Place(in), (Point{0, 24}));
    in.last = Point{30, 54};
    EXPECT_EQ(PopupPlacement::Place(in), (Point{0, 24}));
}

// Each result becomes the next call's last popup, as five popups opened one after another would
// be.
TEST(PopupPlacement, FivePopupsWhileADialogIsOpenNeverCoverItAndNeverTheSameSpot) {
    PopupPlacement::Input in;
    in.area = kScreen;
    in.width = 300;
    in.height = 120;
    in.dialog = kDialog;
    in.buttons = kDialogButtons;
    std::vector<Point> placed;
    for (int i = 0; i < 5; ++i) {
        const Point p = PopupPlacement::Place(in);
        const Rect popup{p.x, p.y, 300, 120};
        EXPECT_FALSE(popup.Intersects(kDialog)) << "popup " << i;
        EXPECT_TRUE(kScreen.Contains(popup)) << "popup " << i;
        for (const Point& q : placed) EXPECT_FALSE(q == p) << "popup " << i;
        placed.push_back(p);
        in.last = p;
    }
}
