#pragma once
// What the main window's commands call in objects that other parts of the station own.
// Whoever builds such an object sets its entries here on the user-interface thread;
// a command whose target is not set is disabled (the frame brings its commands up to
// date every second, whenever a menu opens, and on CMainFrame::UpdateCommandUI).

#include <functional>

class QObject;
class QWidget;

struct FrameTargets {
    // Modal dialogs, run with the main window as parent.
    std::function<void(QWidget*)> polingDlg;         // ポーリング設定
    std::function<void(QWidget*)> optionDlg;         // オプション設定 (its OK saves the settings)
    std::function<void(QWidget*)> eventListDlg;      // イベント設定
    std::function<void(QWidget*)> sntpDlg;           // 時刻同期
    std::function<void(QWidget*)> cgiListDlg;        // カメラ登録 (camera models)
    std::function<void(QWidget*)> ftpUserListDlg;    // FTPユーザ
    std::function<void(QWidget*)> cameraSetListDlg;  // カメラ設定一覧
    std::function<void(QWidget*)> recListDlg;        // 録画データ一覧
    // Preset command: checks the network bar's selected camera, then runs the preset
    // dialog with g_bPresetDlgOpen set.
    std::function<void(QWidget*)> presetDlg;

    // FTP server, switched through the FTP bar; start gives false when it does not listen.
    std::function<bool()> startFtpServer;
    std::function<void()> stopFtpServer;
    std::function<bool()> ftpServerRunning;
    // SNTP server; start gives false when it does not run. The switch shows whether it
    // runs (the SNTP dialog's OK starts it without SNTPS).
    std::function<bool()> startSntpServer;
    std::function<void()> stopSntpServer;
    std::function<bool()> sntpServerRunning;

    // The modeless event window, created once without a parent; closing it hides it,
    // and the frame deletes it when it goes.
    std::function<QWidget*()> createEventWnd;

    // Map view: saved after the settings; the map-icon toolbar's commands.
    std::function<void()> saveMapData;
    std::function<void(int command)> mapIconCommand;
    std::function<void()> deleteSelectedMapIcon;  // the Delete key while the map view is shown

    // System monitor: made by the frame as its child, so that it stops with the frame
    // (or before, by CMainFrame::StopMonitor); figures for the title.
    std::function<QObject*(QObject* parent)> createMonitor;
    std::function<double()> cpuLoad;  // percent; outside 0..100 when unknown
    std::function<int()> diskUse;     // percent

    // External recorded-file viewer, started by its command and stopped with the frame.
    std::function<void()> startViewer;
    std::function<void()> stopViewer;
};

extern FrameTargets g_FrameTargets;
