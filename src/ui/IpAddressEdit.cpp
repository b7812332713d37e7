/*
 * Provides a four-field IPv4 entry. Each QLineEdit accepts 0 to 255 through a QIntValidator and
 * holds at most three digits, and focus moves to the next field when a third digit is typed or a
 * point is pressed. text() reads every field as a number, so an empty field yields 0, while
 * setText leaves fields empty for missing or out-of-range parts.
 */
#include "ui/IpAddressEdit.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) row->addWidget(new QLabel(QStringLiteral("."), this));
        auto* field = new QLineEdit(this);
        field->setValidator(new QIntValidator(0, 255, field));
        field->setMaxLength(3);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
        field->installEventFilter(this);
        m_fields[i] = field;
        row->addWidget(field);
        // A third digit moves on to the next field.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            // Only typing moves focus, since setText emits no textEdited; the last field has no
            // field to move to.
            if (t.size() == 3 && i < 3) {
                m_fields[i + 1]->setFocus();
                m_fields[i + 1]->selectAll();
            }
        });
    }
    row->addStretch();
    setFocusProxy(m_fields[0]);
}

QString CIpAddressEdit::text() const {
    QStringList parts;
    // toInt on empty text gives 0, so fields "", "10", "" and "5" read as 0.10.0.5.
    for (QLineEdit* f : m_fields) parts << QString::number(f->text().toInt());
    return parts.join(QLatin1Char('.'));
}

void CIpAddressEdit::setText(const QString& dotted) {
    const QStringList parts = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        QString value;
        if (i < parts.size()) {
            bool ok = false;
            // For "1.2.300" the first two fields get 1 and 2, the third stays empty because 300 is
            // out of range, and the fourth stays empty because the part is missing.
            const int n = parts[i].trimmed().toInt(&ok);
            if (ok && n >= 0 && n <= 255) value = QString::number(n);
        }
        m_fields[i]->setText(value);
    }
}

bool CIpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        for (int i = 0; i < 3; ++i) {
            // The point is consumed so it never reaches the field; in the fourth field no match is
            // found and the key falls through to QWidget.
            if (watched == m_fields[i] && key->text() == QStringLiteral(".")) {
                m_fields[i + 1]->setFocus();
                m_fields[i + 1]->selectAll();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
