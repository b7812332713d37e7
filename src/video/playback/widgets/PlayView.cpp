/*
 * Builds one tile per playback screen: a raised frame, a caption label and a picture. Each tile is
 * tied to its entry in the shared `g_PlayViewSlot` table, whose repaint requests come from player
 * threads and are queued onto this widget's thread. While the playback view (`g_nCurrentView` 1)
 * is current, `OnSize` computes the grid rectangles into `g_Settings.g_PlayPaneRect` and places
 * the tiles in them. Caption colours are worked out each time from `g_nSelectedPlayScreen`, and a
 * click on a picture repaints the old and new captions, then re-emits `screenSelected`.
 */
#include "video/playback/widgets/PlayView.h"

#include "app/Settings.h"
#include "video/screens/GridLayout.h"
#include "video/screens/ScreenSelection.h"
#include "video/screens/widgets/PicStatic.h"

#include <QFrame>
#include <QResizeEvent>

#include <algorithm>

namespace {
constexpr int kCaptionHeight = 24;
// Guards the index-taking accessors and `CaptionColoursOf`: -1 or an index past the last screen
// gives nullptr or nullopt instead of reading outside `m_tiles`.
bool IsScreen(int screen) { return screen >= 0 && screen < kPlayScreenCount; }
}  // namespace

CPlayView::CPlayView(QWidget* parent) : QWidget(parent) {
    for (int i = 0; i < kPlayScreenCount; ++i) {
        Tile& t = m_tiles[i];
        t.frame = new QFrame(this);
        t.frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        t.frame->setLineWidth(2);
        // The label calls this lambda whenever it needs colours, so a change of selected screen
        // shows after a repaint without setting colours on the label.
        t.label = new CCaptionLabel([i] { return CaptionColoursOf(i); }, this);
        t.picture = new CPicStatic(CPicStatic::Table::Playback, CPicStatic::Role::Picture, i, this);
        // The widgets stay zero-sized until `OnSize` places them, and `OnSize` only does so while
        // the playback view is current.
        for (QWidget* w : {static_cast<QWidget*>(t.frame), static_cast<QWidget*>(t.label), static_cast<QWidget*>(t.picture)})
            w->setGeometry(0, 0, 0, 0);
        connect(t.picture, &CPicStatic::selected, this, &CPlayView::OnScreenSelected);

        // The slot table is global and outlives this view, and the handler captures `this`, so the
        // destructor must clear every handler.
        ScreenState& screen = g_PlayViewSlot[static_cast<std::size_t>(i)];
        screen.Reset();
        // Players ask from their own threads; the tile is repainted on this one.
        screen.SetRepaintHandler([this, i](ScreenState&) {
            // The handler runs on the player's thread, so the repaint is queued to run `OnRepaint`
            // on this widget's own thread.
            QMetaObject::invokeMethod(this, [this, i] { OnRepaint(i); }, Qt::QueuedConnection);
        });
    }
}

CPlayView::~CPlayView() {
    // Without clearing, a player thread could call a handler whose captured view is already
    // destroyed.
    for (ScreenState& screen : g_PlayViewSlot) screen.SetRepaintHandler(nullptr);
}

void CPlayView::OnRepaint(int screen) {
    g_PlayViewSlot[static_cast<std::size_t>(screen)].TakeRepaint();
    m_tiles[screen].picture->update();
}

QFrame* CPlayView::Frame(int screen) const { return IsScreen(screen) ? m_tiles[screen].frame : nullptr; }
QLabel* CPlayView::NameLabel(int screen) const { return IsScreen(screen) ? m_tiles[screen].label : nullptr; }
CPicStatic* CPlayView::Picture(int screen) const { return IsScreen(screen) ? m_tiles[screen].picture : nullptr; }

void CPlayView::CalcLayout() {
    // The grid's rectangles with base index 0: playback has no pages.
    const PaneRects rects = CalcPaneRects({g_Settings.VIEW, g_Settings.g_nSelectedCamera, 0, 0, width(), height()});
    // Only the first `kPlayScreenCount` rectangles are copied, one per tile, into the settings
    // array that `OnSize` reads.
    std::copy(rects.begin(), rects.begin() + kPlayScreenCount, g_Settings.g_PlayPaneRect);
}

void CPlayView::OnSize() {
    // When another view is current the tiles keep their previous geometry; the next `OnSize` in
    // the playback view lays them out again.
    if (g_Settings.g_nCurrentView != 1) return;
    CalcLayout();
    for (int i = 0; i < kPlayScreenCount; ++i) {
        const PaneRect& r = g_Settings.g_PlayPaneRect[i];
        const Tile& t = m_tiles[i];
        // Sizes are clamped at 0. For example, a pane 100 wide and 20 high gives a 20-high frame,
        // a 24-high caption and a 0-high picture (20 − 44 → 0).
        const int width = std::max(r.right - r.left, 0);
        t.frame->setGeometry(r.left, r.top, width, std::max(r.bottom - r.top, 0));
        t.label->setGeometry(r.left, r.top, width, width > 0 ? kCaptionHeight : 0);
        t.picture->setGeometry(r.left, r.top + kCaptionHeight, width, std::max(r.bottom - (r.top + kCaptionHeight), 0));
        t.label->update();
        t.picture->update();
    }
}

void CPlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize();
}

std::optional<TileCaptionColours> CPlayView::CaptionColoursOf(int screen) {
    if (g_Settings.g_nCurrentView != 1 || !IsScreen(screen)) return std::nullopt;
    // Only the selected playback screen gets black on blue; the others fall through to white on
    // dark grey.
    if (screen == g_nSelectedPlayScreen) return TileCaptionColours{Qt::black, QColor(0, 0, 255)};
    return TileCaptionColours{Qt::white, QColor(17, 17, 17)};
}

void CPlayView::OnScreenSelected(int previous, int screen) {
    // `previous` may be -1 or otherwise out of range; `NameLabel` then returns nullptr and that
    // repaint is skipped.
    if (QLabel* old = NameLabel(previous)) old->update();
    if (QLabel* now = NameLabel(screen)) now->update();
    emit screenSelected(screen);
}
