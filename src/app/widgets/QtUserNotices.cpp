#include "app/widgets/QtUserNotices.h"

#include "app/widgets/MessageBox.h"

#include <QMetaObject>

CQtUserNotices::CQtUserNotices() = default;

void CQtUserNotices::PostMessageBox(std::string text, NoticeIcon icon) {
    QMetaObject::invokeMethod(
        this,
        [this, notice = MessageNotice{std::move(text), icon}]() mutable {
            m_pending.push_back(std::move(notice));
            ShowPending();
        },
        Qt::QueuedConnection);
}

void CQtUserNotices::ShowPending() {
    if (m_showing) return;  // the open box's loop shows the rest after it
    m_showing = true;
    while (!m_pending.empty()) {
        MessageNotice notice = std::move(m_pending.front());
        m_pending.pop_front();
        // No owner window, as a box shown from a worker.
        MessageBox::Show(nullptr, notice.text, MessageBox::IconOf(notice.icon));
    }
    m_showing = false;
}

void CQtUserNotices::PostCall(std::function<void()> call) {
    QMetaObject::invokeMethod(this, [call = std::move(call)] { call(); }, Qt::QueuedConnection);
}

namespace {
// Lives until the process ends, so that a worker holding it never sees it go.
CQtUserNotices& Instance() {
    static auto* notices = new CQtUserNotices;
    return *notices;
}
}  // namespace

void CQtUserNotices::Install() {
    CQtUserNotices& notices = Instance();
    InstallUserNotices(&notices);
    for (MessageNotice& m : DefaultUserNotices().TakeMessages()) notices.PostMessageBox(std::move(m.text), m.icon);
    for (auto& call : DefaultUserNotices().TakeCalls()) notices.PostCall(std::move(call));
}

void CQtUserNotices::Uninstall() { InstallUserNotices(nullptr); }
