#include "app/widgets/MessageBox.h"

#include "app/AppNames.h"
#include "app/widgets/PlainText.h"
#include "app/widgets/QtText.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLayout>
#include <QScreen>

#include <algorithm>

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

void FitToTitle(QMessageBox& box) {
    // The button row spans the box, so its least width is the box's.
    auto* buttons = box.findChild<QDialogButtonBox*>();
    if (!buttons || !box.layout()) return;
    // Title bars draw their caption in a bold font, beside an icon and three buttons.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(box.windowTitle()) + 6 * metrics.height();
    if (const QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width());
    const QMargins margins = box.layout()->contentsMargins();
    buttons->setMinimumWidth(std::max(0, width - margins.left() - margins.right()));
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
