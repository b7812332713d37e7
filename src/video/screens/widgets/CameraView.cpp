/*
 * Builds and lays out the grid of live-screen tiles and ties each screen's repaint notification to
 * its widgets. The constructor creates each tile's frame, caption, picture and status widgets,
 * resets every screen and subscribes a handler that queues OnRepaint onto this widget's thread.
 * The destructor unsubscribes those handlers so workers stop calling into the view. Layout runs
 * from the settings through CalcPaneRects into g_PaneRect, then through PlaceTile into widget
 * geometries. A one-second timer turns pages while scrolling is on and raises g_bPageChanging
 * around the relayout.
 */
#include "video/screens/widgets/CameraView.h"

#include "app/Settings.h"
#include "app/widgets/QtText.h"
#include "video/network/CamSlotTable.h"
#include "video/network/ScreenCaption.h"
#include "video/screens/ScreenSelection.h"
#include "video/screens/ScreenState.h"
#include "video/screens/widgets/CaptionLabel.h"
#include "video/screens/widgets/PicStatic.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTimerEvent>

// Set to 1 by CPicStatic::LoadLamps; status boxes paint no lamp while it is 0.
int g_bLampsLoaded = 0;

CCameraView::CCameraView(QWidget* parent, MainWindowLinks links) : QWidget(parent), m_links(std::move(links)) {
    for (int i = 0; i < kLiveScreenCount; ++i) {
        Tile& t = m_tiles[i];
        t.frame = new QFrame(this);
        t.frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        t.frame->setLineWidth(2);
        // The colour rule is evaluated at each paint, so a change of selection needs only an
        // update of the label.
        t.label = new CCaptionLabel([i] { return CaptionColoursOf(i); }, this);
        t.picture = new CPicStatic(CPicStatic::Table::Live, CPicStatic::Role::Picture, i, this);
        t.status = new CPicStatic(CPicStatic::Table::Live, CPicStatic::Role::Status, i, this);
        for (QWidget* w : {static_cast<QWidget*>(t.frame), static_cast<QWidget*>(t.label),
                           static_cast<QWidget*>(t.picture), static_cast<QWidget*>(t.status)})
            w->setGeometry(0, 0, 0, 0);
        connect(t.picture, &CPicStatic::selected, this, &CCameraView::OnScreenSelected);
    }
    // The lamps are drawn before any status box can paint; LoadLamps returns at once when they
    // already exist.
    CPicStatic::LoadLamps();

    for (int i = 0; i < kLiveScreenCount; ++i) {
        // Reset leaves the handler alone, so the subscription that follows survives it.
        g_ViewSlot[i].Reset();
        // Workers ask from their own threads; the tile is repainted on this one.
        g_ViewSlot[i].SetRepaintHandler([this, i](ScreenState&) {
            QMetaObject::invokeMethod(this, [this, i] { OnRepaint(i); }, Qt::QueuedConnection);
        });
    }

    // The connection slots and the watchdog and page-change flags start cleared before the first
    // layout.
    g_CamSlot->ResetAll();
    g_Settings.g_bViewWatchdog1 = 0;
    g_Settings.g_bViewWatchdog2 = 0;
    g_Settings.g_bPageChanging = 0;
    m_timer.start(1000, this);
    ApplyLayout(0);
}

CCameraView::~CCameraView() {
    m_timer.stop();
    for (ScreenState& screen : g_ViewSlot) screen.SetRepaintHandler(nullptr);
}

void CCameraView::OnRepaint(int screen) {
    // The pending flag is cleared first, so a frame shown during this repaint asks for another
    // one.
    g_ViewSlot[screen].TakeRepaint();
    // The caption names the camera whose slot the screen shows.
    const QString caption = QStr(LiveScreenCaption(screen));
    // The text is set only when it changed, which avoids a needless label update on every frame.
    if (m_tiles[screen].label->text() != caption) m_tiles[screen].label->setText(caption);
    m_tiles[screen].picture->update();
    m_tiles[screen].status->update();
    emit screenRepainted(screen);
}

// An out-of-range screen gives nullptr, which OnScreenSelected skips.
QFrame* CCameraView::Frame(int screen) const {
    return screen >= 0 && screen < kLiveScreenCount ? m_tiles[screen].frame : nullptr;
}
QLabel* CCameraView::NameLabel(int screen) const {
    return screen >= 0 && screen < kLiveScreenCount ? m_tiles[screen].label : nullptr;
}
CPicStatic* CCameraView::Picture(int screen) const {
    return screen >= 0 && screen < kLiveScreenCount ? m_tiles[screen].picture : nullptr;
}
CPicStatic* CCameraView::StatusBox(int screen) const {
    return screen >= 0 && screen < kLiveScreenCount ? m_tiles[screen].status : nullptr;
}

void CCameraView::CalcLayout() {
    GridParams params{g_Settings.VIEW,        g_Settings.g_nSelectedCamera, g_Settings.SCROLLVIEW,
                      g_Settings.g_nScrollPage, width(),                    height()};
    PaneRects rects = CalcPaneRects(params);
    // The computed rectangles go into g_PaneRect, which ApplyLayout then reads by screen index.
    std::copy(rects.begin(), rects.end(), g_Settings.g_PaneRect);
}

void CCameraView::Collapse(const Tile& tile) {
    tile.frame->setGeometry(0, 0, 0, 0);
    tile.label->setGeometry(0, 0, 0, 0);
    tile.picture->setGeometry(0, 0, 0, 0);
    tile.status->setGeometry(0, 0, 0, 0);
}

void CCameraView::ApplyLayout(int resizeOnly) {
    CalcLayout();
    const int shown = ShownScreenCount(g_Settings.VIEW, g_Settings.SCROLLVIEW, g_Settings.g_nScrollPage);
    // With resizeOnly 0, screens whose pane is all zeros are collapsed; a plain resize skips this
    // pass.
    if (resizeOnly == 0) {
        for (int i = 0; i < kLiveScreenCount; ++i) {
            const PaneRect& r = g_Settings.g_PaneRect[i];
            if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) Collapse(m_tiles[i]);
        }
    }
    const bool full = g_Settings.g_bFullScreen == 1;
    auto place = [](QWidget* w, const Box& b) { w->setGeometry(b.x, b.y, b.width, b.height); };
    // Only the first shown screens are placed, and the full-screen flag is passed to PlaceTile for
    // each tile's boxes.
    for (int i = 0; i < shown; ++i) {
        const Tile& t = m_tiles[i];
        const TileBoxes boxes = PlaceTile(g_Settings.g_PaneRect[i], full);
        place(t.frame, boxes.frame);
        place(t.status, boxes.status);
        place(t.label, boxes.label);
        place(t.picture, boxes.picture);
        t.label->update();
        t.status->update();
        t.picture->update();
    }
    // Every screen from shown upward is collapsed, whatever resizeOnly is.
    for (int i = shown; i < kLiveScreenCount; ++i) Collapse(m_tiles[i]);
}

void CCameraView::OnSize() {
    ApplyLayout(1);
    // takeLayoutChanged is optional; when it is set and reports a change, the whole grid repaints.
    if (m_links.takeLayoutChanged && m_links.takeLayoutChanged()) update();
}

void CCameraView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize();
}

void CCameraView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId()) OnTimer();
}

std::optional<CCameraView::CaptionColours> CCameraView::CaptionColoursOf(int screen) {
    // Returns nullopt unless the camera view (current view 0) is shown. Example: with screen 3
    // selected, screen 3 gets black on blue, screen 5 white on dark grey, and screen 20 the
    // default colours.
    if (g_Settings.g_nCurrentView != 0) return std::nullopt;
    if (screen == g_nSelectedLiveScreen) return CaptionColours{Qt::black, QColor(0, 0, 255)};
    if (screen >= 0 && screen < 16) return CaptionColours{Qt::white, QColor(17, 17, 17)};
    return std::nullopt;
}

void CCameraView::OnScreenSelected(int previous, int screen) {
    // Both the old and the new caption repaint, so the selection colours move.
    if (QLabel* old = NameLabel(previous)) old->update();
    if (QLabel* now = NameLabel(screen)) now->update();
    emit screenSelected(screen);
}

int CCameraView::ScreensInUse() {
    // Scans from the top down, so the first screen in use gives the count: with screens 0 and 5 in
    // use the result is 6.
    for (int i = kLiveScreenCount - 1; i >= 0; --i)
        if (g_ViewSlot[i].freeMark.load() == ScreenState::kInUse) return i + 1;
    return 0;
}

void CCameraView::OnTimer() {
    // Acts only while page scrolling is on (SCROLLVIEW 1). The countdown is written back on every
    // tick, even when the page stays.
    if (g_Settings.SCROLLVIEW != 1) return;
    const PageTick tick = RotatePage(g_Settings.g_nScrollCountdown, g_Settings.SCROLLVIEWTIME, g_Settings.g_nScrollPage,
                                     g_Settings.VIEW, ScreensInUse());
    g_Settings.g_nScrollCountdown = tick.countdown;
    if (!tick.changed) return;
    // Frames that arrive meanwhile are dropped rather than decoded for the old page.
    g_Settings.g_bPageChanging.store(1, std::memory_order_release);
    g_Settings.g_nScrollPage = tick.page;
    ApplyLayout(0);
    // The flag is lowered only after the new page is laid out.
    g_Settings.g_bPageChanging.store(0, std::memory_order_release);
}
