#include "ui/CtlBar.h"

#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/widgets/QtText.h"
#include "app/widgets/ToolbarImages.h"
#include "cameras/widgets/MapCtlBar.h"
#include "events/EventActData.h"
#include "events/PopupService.h"
#include "servers/widgets/FtpCtlBar.h"
#include "station/widgets/PolingWnd.h"
#include "ui/PageTabBar.h"
#include "video/bars/widgets/AnaCamCtlBar.h"
#include "video/bars/widgets/CameraCtlBar.h"
#include "video/playback/widgets/PlayCtlBar.h"

#include <QApplication>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <algorithm>

QPointer<CCtlBar> theCtlBar;

namespace {
const char* const kPageTexts[CCtlBar::kPages] = {"ネットワーク", "アナログ&&USB", "録画再生", "FTP", "Map"};
const ToolbarImages::Tab kPageIcons[CCtlBar::kPages] = {ToolbarImages::Tab::Network, ToolbarImages::Tab::Analog,
                                                        ToolbarImages::Tab::Playback, ToolbarImages::Tab::Ftp,
                                                        ToolbarImages::Tab::Map};
}  // namespace

CCtlBar::CCtlBar(QWidget* parent, MainWindowLinks links) : QWidget(parent), m_links(std::move(links)) {
    // White text on RGB(17, 17, 17) for the bar and every page on it.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(17, 17, 17));
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);
    setAutoFillBackground(true);

    m_pageTab = new CPageTabBar(kTabHeight, this);
    // The tabs in the application's colours, not the bar's (a palette taken from the
    // application resolves no role of its own, so each is set).
    QPalette tabs = QApplication::palette();
    tabs.setResolveMask(~QPalette::ResolveMask(0));
    m_pageTab->setPalette(tabs);
    m_pageTab->setDrawBase(false);
    m_pageTab->setIconSize(QSize(16, 16));
    for (int i = 0; i < kPages; ++i) m_pageTab->addTab(ToolbarImages::TabIcon(kPageIcons[i]), PageText(i));
    connect(m_pageTab, &QTabBar::currentChanged, this, [this](int index) { SelectTab(index); });
}

CCtlBar::~CCtlBar() = default;

QString CCtlBar::PageText(int index) {
    return index >= 0 && index < kPages ? QU8(kPageTexts[index]) : QString();
}

QWidget* CCtlBar::Page(int index) const { return index >= 0 && index < kPages ? m_pages[index] : nullptr; }

void CCtlBar::OnInitDialog() {
    // The pages in tab order; each loads its stores and starts its services as it is made.
    auto* camera = new CCameraCtlBar(this, m_links);
    theCameraCtlBar = camera;
    m_cameraBar = camera;
    camera->OnInitDialog([](CCameraCtlBarCore& core, QObject& owner) { new CPolingWnd(&core, &owner); });
    auto* analog = new CAnaCamCtlBar(this, m_links);
    theAnaCamCtlBar = analog;
    analog->OnInitDialog();
    auto* play = new CPlayCtlBar(this, m_links);
    thePlayCtlBar = play;
    m_playBar = play;
    auto* ftp = new CFtpCtlBar(this);
    theFtpCtlBar = ftp;
    auto* map = new CMapCtlBar(this, m_links);
    theMapCtlBar = map;
    m_mapBar = map;
    m_pages[0] = camera;
    m_pages[1] = analog;
    m_pages[2] = play;
    m_pages[3] = ftp;
    m_pages[4] = map;
    for (QWidget* page : m_pages) page->setGeometry(2, 22, page->width(), page->height());

    SelectTab(0);
    g_Settings.g_nCtlBarTab = 0;

    // The event settings (the built-in ones when evdata.dat holds none), the event log
    // and the popup slots.
    theEventActData->SerializeFile(false);
    std::vector<CEventData> events;
    theEventActData->GetData(events);
    theEventLog->Init();
    PopupService()->ClearPopupMessages();
}

void CCtlBar::SelectTab(int page) {
    {
        const QSignalBlocker block(m_pageTab);
        m_pageTab->setCurrentIndex(page);
    }
    m_pageTab->update();  // the selected tab's row goes next to the pages
    for (QWidget* p : m_pages)
        if (p) p->hide();
    if (page < 0 || page >= kPages || !m_pages[page]) return;
    g_Settings.g_nCtlBarTab = page;
    m_pages[page]->show();
}

void CCtlBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = (g_Settings.g_bFullScreen == 1 || g_Settings.CTLVIEW == 0) ? 0 : g_Settings.g_nCtlBarWidth;
    // Every tab whole: as many rows as the bar's width needs.
    const int tabs = w > 0 ? std::max(m_pageTab->HeightForWidth(w), kTabHeight) : kTabHeight;
    m_pageTab->setGeometry(0, 0, w, tabs);
    for (QWidget* p : m_pages)
        if (p) p->setGeometry(2, tabs + 1, width() - 6, height() - tabs - 5);
}
