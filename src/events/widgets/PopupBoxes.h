#pragma once
// The popup messages as windows: each popup is an information box of its own with the
// window title as caption, shown above the other windows without blocking anything.
// ShowPopupMessage may be called from any thread and returns at once; at most five
// boxes are open, a sixth popup is dropped.

#include "events/PopupSlots.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <string>

class CPopupBoxes : public QObject {
    Q_OBJECT
public:
    explicit CPopupBoxes(QObject* parent = nullptr);
    ~CPopupBoxes() override;

    void ShowPopupMessage(const std::string& text);
    void ClearPopupMessages();

    const CPopupSlots& Slots() const { return m_slots; }
    // The boxes open now (the user-interface thread).
    QList<QMessageBox*> Boxes() const;

private:
    void Open(int slot, const std::string& text);

    CPopupSlots m_slots;
    QList<QPointer<QMessageBox>> m_boxes;
};
