#pragma once
// The main window: menus, the main, camera-select and map-icon toolbars, the status
// bar, the client view, the title timer with CPU and disk use, the layout, full-screen,
// control-bar and toolbar commands, the settings save and the commands that open the
// other parts' dialogs.

#include "app/widgets/MainWindowLinks.h"
#include "ui/DravelinDoc.h"
#include "video/screens/FrameReports.h"

#include <QBasicTimer>
#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QLabel;
class QToolBar;
class CDravelinView;

// While not 0 no keyboard shortcut acts; the main frame clears it when it is created.
extern int g_bKeysOff;

class CMainFrame : public QMainWindow, public FrameReportSink {
    Q_OBJECT
public:
    static constexpr int kWidth = 1084;
    static constexpr int kHeight = 778;

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Status bar. SetFrameRate may be called from any thread; the others on the
    // user-interface thread. Core code reports through FrameReports.
    void SetFrameRate(int framesPerSecond) override;
    void SetPollingTime(int seconds, int value) override;
    void RefreshStatus() override;
    void UpdateStatusBar();

    // Runs a command as its menu item, button or key would.
    void OnCommand(int id);
    // Brings enabled and checked states of menus and buttons up to date.
    void UpdateCommandUI();
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;
    // The menu item and the toolbar button of a command (nullptr when it has none).
    QAction* MenuAction(int id) const;
    QAction* ButtonAction(int id) const;

    // One tick of the title timer.
    void OnTitleTick();

    int SelectedLiveScreen() const;
    void SetSelectedLiveScreen(int screen);
    int SelectedPlayScreen() const;
    void SetSelectedPlayScreen(int screen);
    // 1 after a layout command until the camera grid has re-laid its screens.
    int LayoutChanged() const { return m_bLayoutChanged; }
    int FrameRate() const { return m_nFrameRate; }
    int PollingSeconds() const { return m_nPollingSeconds; }
    int TickCount() const { return m_nTickCount; }
    // The open event window, or nullptr.
    QWidget* EventWnd() const { return m_eventWnd; }
    // Ends the system monitor made with the frame (the exit steps end it before the log
    // closes); nothing when it has ended.
    void StopMonitor();

    CDravelinView* View() const { return m_view; }
    QToolBar* MainToolBar() const { return m_mainBar; }
    QToolBar* CameraSelectBar() const { return m_cameraBar; }
    QToolBar* MapIconBar() const { return m_mapBar; }
    QLabel* StatusPart(int part) const;

    // Title, caption of every message box.
    static QString Title();

signals:
    void aboutRequested();

protected:
    void resizeEvent(QResizeEvent*) override;
    void timerEvent(QTimerEvent*) override;

private:
    struct CommandUi {
        QAction* menu = nullptr;
        QAction* button = nullptr;
    };

    void CreateMenus();
    void CreateToolBars();
    QToolBar* NewToolBar(const char* title, const char* name, Qt::ToolButtonStyle style);
    void CreateStatusBar();
    QAction* AddMenuItem(QMenu* menu, int id, const char* text, bool checkable = false);
    QAction* AddButton(QToolBar* bar, int id, const QIcon& icon, const QString& text, bool checkable);

    void OnSaveSettings();
    void OnSaveJpeg();
    void OnLayout(int id);
    void OnCameraSelect(int camera);
    void OnViewPrev();
    void OnFullScreen();
    // Gives the window its caption back or takes it away.
    void SetCaption(bool shown);
    void OnCtlBar();
    void OnToolBars();
    void OnSwitchBar();
    // The FTP and SNTP switches: flag is RECFTP or SNTPS.
    void SwitchServer(int& flag, const std::function<bool()>& start, const std::function<void()>& stop);
    void OnOptionDlg();
    void OnEventWnd();
    void OnHelp();
    void RunDialog(const std::function<void(QWidget*)>& dialog);
    void OnSizeChanged();

    CDravelinDoc m_doc;
    CDravelinView* m_view = nullptr;
    QToolBar* m_mainBar = nullptr;
    QToolBar* m_cameraBar = nullptr;
    QToolBar* m_mapBar = nullptr;
    QLabel* m_statusParts[3] = {};
    std::map<int, CommandUi> m_commands;
    QBasicTimer m_titleTimer;

    int m_nCheckedLayout = 0;  // the layout command whose button is checked, 0 for none
    int m_nTickCount = 0;
    std::atomic<int> m_nFrameRate{0};
    int m_nPollingSeconds = 0;
    int m_nPollingValue = 0;
    int m_bLayoutChanged = 0;
    QPointer<QWidget> m_eventWnd;
    QPointer<QObject> m_monitor;  // a child of the frame
    // What the windows below ask of the frame; false from the frame's destruction on.
    std::shared_ptr<bool> m_linksLive = std::make_shared<bool>(true);

    MainWindowLinks Links();
};

// The main window while it exists.
CMainFrame* GetMainFrame();
