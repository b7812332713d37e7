#pragma once
// The application object: single instance, start-up behind the start-up picture,
// the about box and the exit steps.

#include "app/widgets/InitDlg.h"
#include "platform/Global.h"
#include "platform/SingleInstance.h"

#include <QObject>
#include <QPointer>

#include <memory>

#include "ui/MainFrame.h"

class QLocalServer;
class QSocketNotifier;
class CPopupBoxes;

class CDravelinApp : public QObject {
    Q_OBJECT
public:
    CDravelinApp();
    ~CDravelinApp() override;

    // true when the main window runs; false ends the program.
    bool InitInstance();
    // The exit steps; returns the exit code.
    int ExitInstance();

    void OnAppAbout();

    CMainFrame* MainWindow() const { return m_pMainWnd; }
    CInitDlg* InitDialog() const { return m_initDlg; }

    // Name of the activation socket that a second start uses to raise the first.
    static std::string ActivationPath();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ActivateRunningInstance();
    void StartActivationServer();
    void RaiseMainWindow();
    void ShowMainWindow();
    void WatchTermination();
    // What the windows offer the core: posted boxes and calls, popups, the event window.
    void InstallUiServices();
    void RemoveUiServices();

    SingleInstanceLock m_instanceLock;
    QPointer<CMainFrame> m_pMainWnd;
    QPointer<CInitDlg> m_initDlg;
    std::unique_ptr<QLocalServer> m_activation;
    std::unique_ptr<QSocketNotifier> m_termination;
};

extern Global<CDravelinApp> theApp;
