/*
 * Builds and lays out the main window's client area. The constructor creates the left control bar
 * and publishes it through theCtlBar. It then fills the tab strip and creates the three child
 * views in m_views order (0 cameras, 1 playback, 2 map), hands the playback and map views to their
 * bars, and wires screen clicks to the bars through QPointer, so a click after a bar is gone does
 * nothing. SelectView writes g_nCurrentView and picks the bar page. ResizeViews reads
 * g_nCurrentView, the full-screen flag and the bar settings to place the bar, the strip and the
 * current view.
 */
#include "ui/DravelinView.h"

#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/QtText.h"
#include "app/widgets/ToolbarImages.h"
#include "cameras/widgets/MapCtlBar.h"
#include "cameras/widgets/MapView.h"
#include "ui/CommandIds.h"
#include "ui/CtlBar.h"
#include "video/bars/widgets/CameraCtlBar.h"
#include "video/playback/widgets/PlayCtlBar.h"
#include "video/playback/widgets/PlayView.h"
#include "video/screens/widgets/CameraView.h"

#include <QKeyEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>

#include <algorithm>

namespace {
// Tab texts and icons are indexed by view number; ViewText returns an empty string for any index
// outside 0 to 2.
const char* const kViewTexts[3] = {"カメラビュー", "再生ビュー", "マップビュー"};
const ToolbarImages::Tab kViewIcons[3] = {ToolbarImages::Tab::CameraView, ToolbarImages::Tab::PlayView,
                                          ToolbarImages::Tab::MapView};
}  // namespace

CDravelinView::CDravelinView(MainWindowLinks links, QWidget* parent) : QWidget(parent) {
    m_ctlBar = new CCtlBar(this, links);
    theCtlBar = m_ctlBar;
    m_ctlBar->move(10, 30);
    m_ctlBar->OnInitDialog();

    m_tabStrip = new QTabBar(this);
    m_tabStrip->setDrawBase(true);
    m_tabStrip->setExpanding(false);
    m_tabStrip->setIconSize(QSize(16, 16));
    // The stylesheet makes each tab 18 px high, two less than the 20-px strip row that ResizeViews
    // and SelectView give the strip.
    m_tabStrip->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; padding: 0 6px; }").arg(kTabStripHeight - 2));
    QFont font = m_tabStrip->font();
    font.setFamilies({QU8("ＭＳ ゴシック"), QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    font.setPixelSize(12);
    m_tabStrip->setFont(font);
    for (int i = 0; i < 3; ++i) m_tabStrip->addTab(ToolbarImages::TabIcon(kViewIcons[i]), ViewText(i));

    // The views lie over the tab strip's page area.
    m_cameraView = new CCameraView(this, links);
    m_views[0] = m_cameraView;
    m_playView = new CPlayView(this);
    m_views[1] = m_playView;
    CPlayCtlBar* playBar = m_ctlBar->PlayBar();
    if (playBar) playBar->SetPlayView(m_playView);
    m_mapView = new CMapView(this);
    m_views[2] = m_mapView;
    if (CMapCtlBar* mapBar = m_ctlBar->MapBar()) mapBar->SetMapView(m_mapView);
    // Only the camera view starts shown; SelectView later hides all three and shows the chosen
    // one.
    for (int i = 1; i < 3; ++i) m_views[i]->hide();
    // Tab clicks go through SelectView, which blocks the strip's signals while it sets the index
    // itself, so this connection does not fire again from inside it.
    connect(m_tabStrip, &QTabBar::currentChanged, this, [this](int index) { SelectView(index); });
    // A click on a live screen selects its camera in the network camera bar.
    const QPointer<CCameraCtlBar> cameraBar = m_ctlBar->CameraBar();
    connect(m_cameraView, &CCameraView::screenSelected, this, [cameraBar](int screen) {
        if (cameraBar) cameraBar->OnScreenClicked(screen);
    });
    // A click on a playback screen makes it the playback bar's screen.
    connect(m_playView, &CPlayView::screenSelected, this, [bar = QPointer<CPlayCtlBar>(playBar)](int screen) {
        if (bar) bar->OnPlayScreenSelected(screen);
    });
}

CDravelinView::~CDravelinView() = default;

QString CDravelinView::ViewText(int view) { return view >= 0 && view < 3 ? QU8(kViewTexts[view]) : QString(); }

// With g_nCtlBarWidth 200 and CTLVIEW 1 the bar is 200 wide; full screen or CTLVIEW 0 gives 0, and
// the views then start at x 0 instead of w + 2.
int CDravelinView::BarWidth() {
    return (g_Settings.g_bFullScreen == 1 || g_Settings.CTLVIEW == 0) ? 0 : g_Settings.g_nCtlBarWidth;
}

void CDravelinView::ResizeViews() {
    const int w = BarWidth();
    const int W = width(), H = height();
    m_ctlBar->setGeometry(0, 0, w, H);
    m_tabStrip->setGeometry(w, 0, W - w, kTabStripHeight);
    const bool full = g_Settings.g_bFullScreen == 1;
    // A 2-pixel gap separates bar and view while the bar shows: for W 1000, w 200 and no full
    // screen, the view gets x 202, y 20 and width 1000 - 2 - 202 = 796.
    const int x = (full || w == 0) ? 0 : w + 2;
    const int y = full ? 0 : kTabStripHeight;
    // Any stored view other than 1 or 2 is laid out as the camera view; only the current view gets
    // new geometry here, the others are placed when SelectView shows them.
    const int current = g_Settings.g_nCurrentView == 1 || g_Settings.g_nCurrentView == 2 ? g_Settings.g_nCurrentView.load() : 0;
    m_views[current]->setGeometry(x, y, std::max(W - 2 - x, 0), std::max(H - y, 0));
    // Both grids re-lay their screens on every resize, whichever view is current.
    m_cameraView->OnSize();
    m_playView->OnSize();
    update();
    emit viewsResized();
}

void CDravelinView::SelectView(int view) {
    // Out-of-range views are ignored without touching the strip, the settings or the bar page.
    if (view < 0 || view > 2) return;
    const int w = BarWidth();
    // The top is always the strip height here, full screen or not; OnFullScreen follows its
    // SelectView(0) with ResizeViews, which applies the full-screen placement.
    const int x = w == 0 ? 0 : w + 2;
    const int y = kTabStripHeight;
    const int right = width() - 2;
    {
        const QSignalBlocker block(m_tabStrip);
        m_tabStrip->setCurrentIndex(view);
    }
    for (QWidget* v : m_views) v->hide();

    // Bar page: the camera view keeps the stored g_nCtlBarTab when it is 0 or 1 and uses 0
    // otherwise, playback opens page 2 and the map page 4.
    int page = -1;
    g_Settings.g_nCurrentView = view;
    m_views[view]->setGeometry(x, y, std::max(right - x, 0), std::max(height() - y, 0));
    if (view == 0) {
        m_cameraView->OnSize();
        const int tab = g_Settings.g_nCtlBarTab;
        page = tab == 0 || tab == 1 ? tab : 0;
    } else {
        if (view == 1) m_playView->OnSize();
        page = view == 1 ? 2 : 4;
    }
    m_views[view]->show();
    m_views[view]->raise();
    m_ctlBar->SelectTab(page);
    // The frame answers ID_VIEW_SWITCHBAR by showing the map icon toolbar only on view 2 and the
    // camera select toolbar on the other views.
    emit commandToFrame(Cmd::ID_VIEW_SWITCHBAR);
}

void CDravelinView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ResizeViews();
}

void CDravelinView::keyPressEvent(QKeyEvent* event) {
    // Delete removes the selected map icon only while the map view is current and a handler is
    // installed; the key still goes on to QWidget afterwards.
    if (event->key() == Qt::Key_Delete && g_Settings.g_nCurrentView == 2 && g_FrameTargets.deleteSelectedMapIcon) {
        g_FrameTargets.deleteSelectedMapIcon();
        m_views[2]->update();
    }
    QWidget::keyPressEvent(event);
}
