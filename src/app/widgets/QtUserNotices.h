#pragma once
// The user-interface side of UserNotices: message boxes and calls that workers post are
// run on the event loop of the user-interface thread. Boxes are shown one at a time in
// the order they were posted; calls go on running while a box is open.

#include "app/UserNotices.h"

#include <QObject>

#include <deque>

class CQtUserNotices final : public QObject, public IUserNotices {
public:
    // Posted to the thread of this object; create it on the user-interface thread.
    CQtUserNotices();

    void PostMessageBox(std::string text, NoticeIcon icon) override;
    void PostCall(std::function<void()> call) override;

    // The notices of the program: installs them, and runs what workers posted before.
    // Uninstall() puts the default queue back (at exit, once every worker has ended).
    static void Install();
    static void Uninstall();

private:
    void ShowPending();

    std::deque<MessageNotice> m_pending;  // user-interface thread only
    bool m_showing = false;
};
