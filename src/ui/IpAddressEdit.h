#pragma once
// An IPv4 address control: four number fields of 0 to 255 between points. Its text
// is always the dotted form; an empty field counts as 0.

#include <QWidget>

class QLineEdit;

class CIpAddressEdit : public QWidget {
    Q_OBJECT
public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);

    // "a.b.c.d"
    QString text() const;
    // Takes the four numbers of dotted text; fields that are missing or not numbers
    // of 0 to 255 stay empty.
    void setText(const QString& dotted);

    QLineEdit* Field(int i) const { return i >= 0 && i < 4 ? m_fields[i] : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_fields[4] = {};
};
