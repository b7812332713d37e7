/*
 * Builds the live camera grid: one frame, caption, picture and status box per live screen, placed
 * from pane rectangles computed for the view mode, scroll page and widget size. Layout runs at
 * construction and on each resize. A click on a picture comes back through OnScreenSelected, which
 * repaints the old and new captions and passes the screen on. CaptionColoursOf colours captions
 * from the current view and the selected live screen.
 */
#include "video/widgets/CameraView.h"

#include "app/Settings.h"
#include "ui/MainFrame.h"
#include "video/ScreenSelection.h"
#include "video/widgets/PicStatic.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimerEvent>

// Set by CPicStatic::LoadLamps once the lamp images exist; status boxes draw no lamp while it is
// 0.
int g_bLampsLoaded = 0;

namespace {

// A caption strip: centred camera name, coloured at paint time by the grid's rule.
class CaptionLabel : public QLabel {
public:
    CaptionLabel(int screen, QWidget* parent) : QLabel(parent), m_screen(screen) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(2);
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        auto colours = CCameraView::CaptionColoursOf(m_screen);
        // Without colours (another view current, or an unselected screen outside 0..15) the label
        // paints as a plain QLabel.
        if (!colours) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.fillRect(contentsRect(), colours->background);
        p.setPen(colours->text);
        p.drawText(contentsRect(), Qt::AlignHCenter | Qt::AlignTop, text());
        // The frame is drawn last so the fill does not cover its bevel.
        drawFrame(&p);
    }

private:
    int m_screen;
};

}  // namespace

CCameraView::CCameraView(QWidget* parent) : QWidget(parent) {
    for (int i = 0; i < kLiveScreens; ++i) {
        Tile& t = m_tiles[i];
        t.frame = new QFrame(this);
        t.frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        t.frame->setLineWidth(2);
        t.label = new CaptionLabel(i, this);
        t.picture = new CPicStatic(CPicStatic::Table::Live, CPicStatic::Role::Picture, i, this);
        t.status = new CPicStatic(CPicStatic::Table::Live, CPicStatic::Role::Status, i, this);
        for (QWidget* w : {static_cast<QWidget*>(t.frame), static_cast<QWidget*>(t.label),
                           static_cast<QWidget*>(t.picture), static_cast<QWidget*>(t.status)})
            w->setGeometry(0, 0, 0, 0);
        // Only the picture's selection signal is connected here.
        connect(t.picture, &CPicStatic::selected, this, &CCameraView::OnScreenSelected);
    }
    CPicStatic::LoadLamps();

    g_Settings.g_bViewWatchdog1 = 0;
    g_Settings.g_bViewWatchdog2 = 0;
    g_Settings.g_bPageChanging = 0;
    m_timer.start(1000, this);
    // A full layout also collapses tiles whose pane rectangle comes out all zero.
    ApplyLayout(0);
}

CCameraView::~CCameraView() { m_timer.stop(); }

QFrame* CCameraView::Frame(int screen) const {
    return screen >= 0 && screen < kLiveScreens ? m_tiles[screen].frame : nullptr;
}
QLabel* CCameraView::NameLabel(int screen) const {
    return screen >= 0 && screen < kLiveScreens ? m_tiles[screen].label : nullptr;
}
CPicStatic* CCameraView::Picture(int screen) const {
    return screen >= 0 && screen < kLiveScreens ? m_tiles[screen].picture : nullptr;
}
CPicStatic* CCameraView::StatusBox(int screen) const {
    return screen >= 0 && screen < kLiveScreens ? m_tiles[screen].status : nullptr;
}

void CCameraView::CalcLayout() {
    GridParams params{g_Settings.VIEW,        g_Settings.g_nSelectedCamera, g_Settings.SCROLLVIEW,
                      g_Settings.g_nScrollPage, width(),                    height()};
    PaneRects rects = CalcPaneRects(params);
    // g_PaneRect is shared state that ApplyLayout reads back right after this call.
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
    if (resizeOnly == 0) {
        for (int i = 0; i < kLiveScreens; ++i) {
            const PaneRect& r = g_Settings.g_PaneRect[i];
            if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) Collapse(m_tiles[i]);
        }
    }
    const bool full = g_Settings.g_bFullScreen == 1;
    auto place = [](QWidget* w, const Box& b) { w->setGeometry(b.x, b.y, b.width, b.height); };
    // E.g. with 4 screens shown, tiles 0 to 3 get boxes from their pane rectangles and tiles 4
    // onward are collapsed below.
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
    for (int i = shown; i < kLiveScreens; ++i) Collapse(m_tiles[i]);
}

void CCameraView::OnSize() {
    ApplyLayout(1);
    // The main frame's layout-changed flag asks for one full repaint of the grid; clearing it
    // keeps later resizes from repainting again.
    if (auto* frame = qobject_cast<CMainFrame*>(window()); frame && frame->LayoutChanged()) {
        update();
        frame->ClearLayoutChanged();
    }
}

void CCameraView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize();
}

void CCameraView::timerEvent(QTimerEvent* event) {
    // Only the grid's own one-second timer drives OnTimer.
    if (event->timerId() == m_timer.timerId()) OnTimer();
}

std::optional<CCameraView::CaptionColours> CCameraView::CaptionColoursOf(int screen) {
    // Captions are coloured only while view 0, the live camera view, is current.
    if (g_Settings.g_nCurrentView != 0) return std::nullopt;
    // The selected screen is checked before the range, so it gets its colours even outside 0..15.
    if (screen == g_nSelectedLiveScreen) return CaptionColours{Qt::black, QColor(0, 0, 255)};
    if (screen >= 0 && screen < 16) return CaptionColours{Qt::white, QColor(17, 17, 17)};
    return std::nullopt;
}

void CCameraView::OnScreenSelected(int previous, int screen) {
    // NameLabel returns nullptr outside the live range, so a previous selection of -1 repaints
    // nothing.
    if (QLabel* old = NameLabel(previous)) old->update();
    if (QLabel* now = NameLabel(screen)) now->update();
    emit screenSelected(screen);
}

void CCameraView::OnTimer() {}
