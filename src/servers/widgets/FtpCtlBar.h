#pragma once
// The FTP page ("FTP") of the left control bar: the number of FTP clients connected,
// the server's latest status line (elided at its end, whole as its tooltip) and one row
// per user whose clients are connected.
// As it is made it loads the FTP accounts, keeps the copy of them that the account
// dialogs edit and starts the server when RECFTP is 1; it offers the FTP switch and the
// account list to the main window's commands, and stops the server when it goes.

#include "servers/FTPServer.h"
#include "servers/User.h"

#include <QBasicTimer>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <vector>

class QGroupBox;
class QLabel;
class QTreeWidget;

class CFtpCtlBar : public QWidget, public IFtpServerView {
    Q_OBJECT
public:
    explicit CFtpCtlBar(QWidget* parent = nullptr);
    ~CFtpCtlBar() override;

    void OnInitDialog();
    // The FTP switch's two halves; start gives false when the server does not listen.
    bool StartFtpServer();
    void StopFtpServer();
    // The account list dialog on this bar's accounts.
    void RunUserListDlg(QWidget* parent);
    // The one-second timer's tick: the connection count.
    void OnTimer();

    // IFtpServerView: the rows and the status line are shown anew on the
    // user-interface thread.
    void ServerChanged() override;

    std::vector<CUser>& Accounts() { return m_accounts; }
    QLabel* CountLabel() const { return m_count; }
    QLabel* StatusLine() const { return m_status; }
    QTreeWidget* ClientList() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void ShowServer();
    // The status line cut at its end to the label's width; the whole line is its tooltip.
    void ShowStatusLine();

    std::vector<CUser> m_accounts;
    QGroupBox* m_frame = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_status = nullptr;
    QString m_statusText;  // the whole status line
    QTreeWidget* m_list = nullptr;
    QBasicTimer m_timer;
    std::atomic<bool> m_showPending{false};
};

extern QPointer<CFtpCtlBar> theFtpCtlBar;
