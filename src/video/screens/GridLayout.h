#pragma once
// Arithmetic of the camera grid: the rectangles of the 64 live screens for a layout and
// page, the boxes of one tile's windows, how many screens are placed, and the page
// rotation. Pure functions; the grid widget and the playback view call them.

#include "app/Settings.h"
#include "video/screens/ScreenState.h"

#include <array>

using PaneRects = std::array<PaneRect, kLiveScreenCount>;

struct GridParams {
    int view = 0;            // VIEW: 1, 2, 4, 6, 9, 10, 13 or 16 screens
    int selectedCamera = 0;  // g_nSelectedCamera, 1-based: the screen of the one-screen layout
    int scrollView = 0;      // SCROLLVIEW: 1 = paging on
    int scrollPage = 0;      // g_nScrollPage
    int width = 0;           // client size of the grid
    int height = 0;
};

// The rectangles (left, top, right, bottom) of every screen; all zero = not shown.
// Screens past the 64th and a selected camera outside 1..64 get nothing.
PaneRects CalcPaneRects(const GridParams& p);

// The first screen that the rectangles place (the lowest index with a rectangle): the
// page's first screen, or the selected camera's in the one-screen layout; -1 for none.
int FirstPlacedScreen(const PaneRect (&rects)[kLiveScreenCount]);

// Number of screens the placement walks: (page + 1) x VIEW with paging, else 16;
// never more than 64 and never less than 0.
int ShownScreenCount(int view, int scrollView, int scrollPage);

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};

// Where the four windows of one tile go for its rectangle r.
struct TileBoxes {
    Box frame, status, label, picture;
};

// Caption strip and status box are 24 pixels high; the status box is 40 wide and the
// caption starts 38 pixels in. In full screen the picture covers the whole rectangle.
// An empty rectangle gives empty boxes.
TileBoxes PlaceTile(const PaneRect& r, bool fullScreen);

// One tick of the page rotation.
struct PageTick {
    int countdown = 0;  // new g_nScrollCountdown
    int page = 0;       // new g_nScrollPage
    bool changed = false;
};

// screensInUse: 1 + the highest index of a screen in use (0 when none is). A page lasts
// scrollViewTime + 1 ticks; the page changes only while more screens are in use than
// one page shows, and wraps after the last page that holds a screen in use.
PageTick RotatePage(int countdown, int scrollViewTime, int page, int view, int screensInUse);
