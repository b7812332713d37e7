#include "app/widgets/QtUserNotices.h"

#include "app/AppNames.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"

#include <QMessageBox>

CQtUserNotices::CQtUserNotices() = default;

CQtUserNotices::~CQtUserNotices() {
    if (&UserNotices() == this) InstallUserNotices(nullptr);
}

void CQtUserNotices::Install() {
    InstallUserNotices(this);
    QueuedUserNotices& before = DefaultUserNotices();
    for (MessageNotice& m : before.TakeMessages()) PostMessageBox(std::move(m.text), m.icon);
    for (std::function<void()>& call : before.TakeCalls()) PostCall(std::move(call));
}

void CQtUserNotices::PostMessageBox(std::string text, NoticeIcon icon) {
    QMetaObject::invokeMethod(
        this, [this, text = std::move(text), icon] { Show(text, icon); }, Qt::QueuedConnection);
}

void CQtUserNotices::PostCall(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void CQtUserNotices::Show(const std::string& text, NoticeIcon icon) {
    auto* box = new QMessageBox(MessageBox::IconOf(icon), QString::fromUtf8(kAppTitle), QStr(text), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}
