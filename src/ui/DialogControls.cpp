#include "ui/DialogControls.h"

#include "ui/QtText.h"

#include <QButtonGroup>
#include <QRadioButton>

QLineEdit* NewNumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    return edit;
}

void FocusRefused(QWidget* control) {
    if (!control) return;
    control->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

void NewRecordModeRadios(QWidget* parent, QRadioButton* (&radios)[3], const std::function<void()>& changed) {
    const char* const modes[3] = {"録画しない", "常時録画", "動体検知録画"};
    auto* group = new QButtonGroup(parent);
    for (int i = 0; i < 3; ++i) {
        radios[i] = new QRadioButton(QU8(modes[i]), parent);
        group->addButton(radios[i], i);
        QObject::connect(radios[i], &QRadioButton::toggled, parent, [changed](bool on) {
            if (on) changed();
        });
    }
}

int CheckedMode(QRadioButton* const (&radios)[3]) {
    for (int i = 0; i < 3; ++i)
        if (radios[i]->isChecked()) return i;
    return -1;
}
