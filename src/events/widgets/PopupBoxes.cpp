#include "events/widgets/PopupBoxes.h"

#include "app/AppNames.h"
#include "ui/QtText.h"

#include <QMessageBox>

CPopupBoxes::CPopupBoxes(QObject* parent) : QObject(parent) {}

CPopupBoxes::~CPopupBoxes() {
    for (QMessageBox* box : Boxes()) delete box;
}

QList<QMessageBox*> CPopupBoxes::Boxes() const {
    QList<QMessageBox*> boxes;
    for (const QPointer<QMessageBox>& box : m_boxes)
        if (box && box->isVisible()) boxes << box.data();
    return boxes;
}

void CPopupBoxes::ShowPopupMessage(const std::string& text) {
    const int slot = m_slots.Take();
    if (slot < 0) return;  // five boxes are open
    QMetaObject::invokeMethod(
        this, [this, slot, shown = CPopupSlots::PopupText(text)] { Open(slot, shown); }, Qt::QueuedConnection);
}

void CPopupBoxes::ClearPopupMessages() { m_slots.Clear(); }

void CPopupBoxes::Open(int slot, const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8(kAppTitle), QStr(text), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("popup%1").arg(slot));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setWindowModality(Qt::NonModal);
    connect(box, &QDialog::finished, this, [this, slot] { m_slots.Release(slot); });
    m_boxes.removeAll(nullptr);
    m_boxes << box;
    box->show();
}
