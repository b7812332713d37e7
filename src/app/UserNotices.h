#pragma once
// How worker threads reach the user-interface thread: they post a message box or a
// call, and never wait for it. The gui layer installs an implementation that runs
// them on its event loop; until then (and in the core's tests) the default keeps
// them in a queue that the installer or a test can take.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

enum class NoticeIcon { Information, Warning, Error, Question };

// One posted message box: CP932 text, captioned with the window title when shown.
struct MessageNotice {
    std::string text;
    NoticeIcon icon = NoticeIcon::Information;
};

class IUserNotices {
public:
    virtual ~IUserNotices() = default;
    // Shows a message box without an owner window; returns at once.
    virtual void PostMessageBox(std::string text, NoticeIcon icon) = 0;
    // Runs the call on the user-interface thread; returns at once.
    virtual void PostCall(std::function<void()> call) = 0;
};

// The default: a bounded queue (the oldest entries go first when it is full).
class QueuedUserNotices final : public IUserNotices {
public:
    static constexpr std::size_t kLimit = 256;

    void PostMessageBox(std::string text, NoticeIcon icon) override;
    void PostCall(std::function<void()> call) override;

    std::vector<MessageNotice> TakeMessages();
    std::vector<std::function<void()>> TakeCalls();

private:
    std::mutex m_mutex;
    std::deque<MessageNotice> m_messages;
    std::deque<std::function<void()>> m_calls;
};

// The notices in use. Install(nullptr) puts the default queue back.
IUserNotices& UserNotices();
void InstallUserNotices(IUserNotices* notices);
// The default queue, for whoever installs an implementation and wants what came before.
QueuedUserNotices& DefaultUserNotices();
