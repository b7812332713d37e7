#pragma once
// The tabbed left control bar theCtlBar: five pages, the control bars of the network
// cameras, the analog and USB cameras, playback, the FTP server and the maps.

#include "app/widgets/MainWindowLinks.h"
#include "ui/PageTabBar.h"

#include <QPointer>
#include <QWidget>

class CCameraCtlBar;
class CAnaCamCtlBar;
class CPlayCtlBar;
class CFtpCtlBar;
class CMapCtlBar;

class CCtlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPages = 5;
    static constexpr int kWidth = 244;     // width when shown
    static constexpr int kTabHeight = 22;  // one row of tabs; the pages start below the rows

    explicit CCtlBar(QWidget* parent = nullptr, MainWindowLinks links = {});
    ~CCtlBar() override;

    // Creates the five pages in tab order (each runs its own initialisation), shows the
    // first, then prepares the event log.
    void OnInitDialog();

    // Shows page 0..4; the view is left as it is.
    void SelectTab(int page);

    CPageTabBar* PageTab() const { return m_pageTab; }
    QWidget* Page(int index) const;
    // The pages, once OnInitDialog has made them.
    CCameraCtlBar* CameraBar() const { return m_cameraBar; }
    CPlayCtlBar* PlayBar() const { return m_playBar; }
    CMapCtlBar* MapBar() const { return m_mapBar; }

    // Tab text of page 0..4 as the tab shows it (with "&&" for "&").
    static QString PageText(int index);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    MainWindowLinks m_links;
    CPageTabBar* m_pageTab = nullptr;
    CCameraCtlBar* m_cameraBar = nullptr;
    CPlayCtlBar* m_playBar = nullptr;
    CMapCtlBar* m_mapBar = nullptr;
    QWidget* m_pages[kPages] = {};
};

extern QPointer<CCtlBar> theCtlBar;
