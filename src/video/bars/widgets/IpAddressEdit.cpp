/*
 * A dotted IPv4 address control built from four line edits, each with a validator that takes up to
 * three digits of 0 to 255, or dotted text that still fits the fields from that one onward. The
 * textEdited handler spreads dotted text over the following fields, and moves to the next field
 * once a third digit is typed at the end. An event filter on every field swallows '.' and handles
 * Backspace at a field's start. m_movedInto links the two: it marks the field a third digit just
 * moved into, so that a '.' typed right after that move does not move a second time.
 */
#include "video/bars/widgets/IpAddressEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QValidator>

namespace {

constexpr int kFields = 4;

// An empty part counts as a number so a field can be cleared; leading zeros pass ("007"), while
// "256" and any non-digit are refused.
bool IsFieldNumber(const QString& part) {
    if (part.size() > 3) return false;
    for (QChar c : part)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return part.isEmpty() || part.toInt() <= 255;
}

// One field: up to three digits of 0 to 255. Text with points, which only a paste
// brings, passes while it fits the fields from this one on; the control then spreads it.
class FieldValidator : public QValidator {
public:
    FieldValidator(int fieldsFromHere, QObject* parent) : QValidator(parent), m_fieldsFromHere(fieldsFromHere) {}

    State validate(QString& input, int&) const override {
        const bool pasted = input.contains(QLatin1Char('.'));
        const QStringList parts = (pasted ? input.trimmed() : input).split(QLatin1Char('.'));
        if (parts.size() > m_fieldsFromHere) return Invalid;
        for (const QString& part : parts)
            if (!IsFieldNumber(part)) return Invalid;
        return pasted ? Intermediate : Acceptable;
    }

private:
    int m_fieldsFromHere;
};

}  // namespace

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (int i = 0; i < kFields; ++i) {
        if (i > 0) row->addWidget(new QLabel(QStringLiteral("."), this));
        auto* field = new QLineEdit(this);
        // The first field gets 4 and the last gets 1, so dotted text is refused in the last field.
        field->setValidator(new FieldValidator(kFields - i, field));
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
        // The control sees each field's key and focus events before the field does, which
        // eventFilter relies on.
        field->installEventFilter(this);
        m_fields[i] = field;
        row->addWidget(field);
        // The move needs the cursor at the end, so retyping a middle digit of a full field stays
        // put; the last field never moves on.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            if (t.contains(QLatin1Char('.'))) {
                Spread(i, t);
            } else if (t.size() == 3 && i < kFields - 1 && m_fields[i]->cursorPosition() == 3) {
                MoveTo(i + 1, true);
                m_movedInto = i + 1;
            }
        });
    }
    row->addStretch();
    setFocusProxy(m_fields[0]);
}

QString CIpAddressEdit::text() const {
    QStringList parts;
    // Going through toInt drops leading zeros ("007" becomes "7"); an empty field adds an empty
    // part between the points.
    for (QLineEdit* f : m_fields) parts << (f->text().isEmpty() ? QString() : QString::number(f->text().toInt()));
    return parts.join(QLatin1Char('.'));
}

void CIpAddressEdit::setText(const QString& dotted) {
    const QStringList parts = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < kFields; ++i) {
        QString value;
        if (i < parts.size()) {
            bool ok = false;
            const int n = parts[i].trimmed().toInt(&ok);
            if (ok && n >= 0 && n <= 255) value = QString::number(n);
        }
        m_fields[i]->setText(value);
    }
}

QLineEdit* CIpAddressEdit::FirstEmptyField() const {
    for (QLineEdit* f : m_fields)
        if (f->text().isEmpty()) return f;
    return nullptr;
}

int CIpAddressEdit::IndexOf(QObject* field) const {
    for (int i = 0; i < kFields; ++i)
        if (m_fields[i] == field) return i;
    return -1;
}

// Select-all lets the next digit replace the field; the cursor at the end lets a repeated
// Backspace go on deleting backward.
void CIpAddressEdit::MoveTo(int field, bool selectAll) {
    QLineEdit* f = m_fields[field];
    f->setFocus(Qt::OtherFocusReason);
    if (selectAll) f->selectAll();
    else f->end(false);
}

void CIpAddressEdit::Spread(int field, const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    int last = field;
    for (int k = 0; k < parts.size() && field + k < kFields; ++k) {
        last = field + k;
        m_fields[last]->setText(parts[k]);
    }
    MoveTo(last, false);
}

bool CIpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int i = IndexOf(watched);
    if (i < 0) return QWidget::eventFilter(watched, event);
    // Leaving the marked field drops the mark, so a '.' typed there after coming back moves on
    // again.
    if (event->type() == QEvent::FocusOut && i == m_movedInto) m_movedInto = -1;
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);

    auto* key = static_cast<QKeyEvent*>(event);
    const bool justMovedHere = m_movedInto == i;
    // Any key clears the mark, so only the key right after the move can be swallowed.
    m_movedInto = -1;
    QLineEdit* field = m_fields[i];
    if (key->text() == QStringLiteral(".")) {
        // The move a third digit made already stands for this point; an empty field
        // and the last one take none.
        if (!justMovedHere && i < kFields - 1 && !field->text().isEmpty()) MoveTo(i + 1, true);
        // The '.' is always consumed, so it never reaches the field as typed text.
        return true;
    }
    // With a selection, or away from the start, Backspace is left to the field; at the start it
    // only moves back, deleting nothing.
    if (key->key() == Qt::Key_Backspace && i > 0 && field->cursorPosition() == 0 && !field->hasSelectedText()) {
        MoveTo(i - 1, false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
