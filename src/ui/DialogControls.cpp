/*
 * Builders shared by dialogs: a fixed-width number edit and focusing a refused field.
 */
#include "ui/DialogControls.h"

QLineEdit* NewNumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // Wide enough for seven digits in the edit's font, plus 12 pixels.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    return edit;
}

void FocusRefused(QWidget* control) {
    if (!control) return;
    control->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}
