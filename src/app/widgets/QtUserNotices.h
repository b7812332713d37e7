#pragma once
// How workers reach the user-interface thread in the running program: posted message
// boxes appear as boxes of their own (no owner window, the window title as caption)
// that block nothing, posted calls run on the event loop. Install() also delivers
// what was posted before it.

#include "app/UserNotices.h"

#include <QObject>

class CQtUserNotices final : public QObject, public IUserNotices {
    Q_OBJECT
public:
    CQtUserNotices();
    ~CQtUserNotices() override;

    void PostMessageBox(std::string text, NoticeIcon icon) override;
    void PostCall(std::function<void()> call) override;

    // Becomes the notices in use; the destructor puts the default back.
    void Install();

private:
    void Show(const std::string& text, NoticeIcon icon);
};
