#pragma once
// The main window's client area: the left control bar on the left and, to its right,
// the tab strip that switches between the camera grid, the playback screens and the map.

#include "app/widgets/MainWindowLinks.h"

#include <QWidget>

class QTabBar;
class CCtlBar;
class CCameraView;
class CPlayView;
class CMapView;

class CDravelinView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabStripHeight = 20;

    // links: what the left bar and the camera grid ask of the main window.
    explicit CDravelinView(MainWindowLinks links, QWidget* parent = nullptr);
    ~CDravelinView() override;

    // Shows view 0 (cameras), 1 (playback) or 2 (map) and the bar page that goes with it.
    void SelectView(int view);
    // Lays out the left bar, the tab strip and the current view; each view re-lays its content.
    void ResizeViews();

    CCtlBar* CtlBar() const { return m_ctlBar; }
    QTabBar* TabStrip() const { return m_tabStrip; }
    CCameraView* CameraView() const { return m_cameraView; }
    CPlayView* PlayView() const { return m_playView; }
    CMapView* MapView() const { return m_mapView; }
    QWidget* ChildView(int view) const { return view >= 0 && view < 3 ? m_views[view] : nullptr; }

    // Texts of the three tabs.
    static QString ViewText(int view);

signals:
    // A command for the main frame (the view sends the toolbar switch when it switches views).
    void commandToFrame(int id);
    // The views were laid out anew.
    void viewsResized();

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    // Width of the left bar as shown now: 0 in full screen and while it is switched off.
    static int BarWidth();

    CCtlBar* m_ctlBar = nullptr;
    QTabBar* m_tabStrip = nullptr;
    CCameraView* m_cameraView = nullptr;
    CPlayView* m_playView = nullptr;
    CMapView* m_mapView = nullptr;
    QWidget* m_views[3] = {};
};
