#pragma once
// An IPv4 address control: four number fields of 0 to 255 between points. Typing
// moves on to the next field after a third digit or at a '.', and a '.' right after
// such a move is taken as already done; Backspace at the start of a field goes back to
// the one before. Dotted text pasted into a field fills it and the fields after it.

#include <QWidget>

class QLineEdit;

class CIpAddressEdit : public QWidget {
    Q_OBJECT
public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);

    // "a.b.c.d"; an empty field stays empty ("10..0.1"), so that it can be refused.
    QString text() const;
    // Takes the four numbers of dotted text; fields that are missing or not numbers
    // of 0 to 255 stay empty.
    void setText(const QString& dotted);

    QLineEdit* Field(int i) const { return i >= 0 && i < 4 ? m_fields[i] : nullptr; }
    // The first empty field, or nullptr when all four hold a number.
    QLineEdit* FirstEmptyField() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IndexOf(QObject* field) const;
    void MoveTo(int field, bool selectAll);
    // Text with points typed or pasted into field i: spread over it and the fields after.
    void Spread(int field, const QString& text);

    QLineEdit* m_fields[4] = {};
    int m_movedInto = -1;  // the field the last third digit moved into, until another key
};
