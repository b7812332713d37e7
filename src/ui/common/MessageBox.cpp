#include "ui/common/MessageBox.h"

#include "app/AppNames.h"
#include "ui/common/PlainText.h"
#include "ui/common/QtText.h"

namespace MessageBox {

QMessageBox::StandardButton Run(QMessageBox& box) {
    // Above every window, a top-most event window included, so that the operator sees
    // what the box waits for.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    AsPlainText(&box);  // texts carry names, paths and servers' replies
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton Show(QWidget* parent, const std::string& cp932Text, QMessageBox::Icon icon,
                                 QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QString::fromUtf8(kAppTitle), QStr(cp932Text), buttons, parent);
    return Run(box);
}

QMessageBox::Icon IconOf(NoticeIcon icon) {
    switch (icon) {
        case NoticeIcon::Information: return QMessageBox::Information;
        case NoticeIcon::Warning: return QMessageBox::Warning;
        case NoticeIcon::Question: return QMessageBox::Question;
        case NoticeIcon::Error: break;
    }
    return QMessageBox::Critical;
}

}  // namespace MessageBox
