#include "events/widgets/PopupBoxes.h"

#include "app/AppNames.h"
#include "ui/common/PlainText.h"
#include "ui/common/QtText.h"

#include <QCoreApplication>

CPopupBoxes::CPopupBoxes() : m_state(std::make_shared<State>()) {}

void CPopupBoxes::ShowPopupMessage(const std::string& text) {
    const int slot = m_state->popupSlots.Take();
    if (slot < 0) return;  // five boxes are open
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state = m_state, slot, shown = CPopupSlots::PopupText(text)] { Open(state, slot, shown); },
        Qt::QueuedConnection);
}

void CPopupBoxes::ClearPopupMessages() { m_state->popupSlots.Clear(); }

void CPopupBoxes::Open(const std::shared_ptr<State>& state, int slot, const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8(kAppTitle), QStr(text), QMessageBox::Ok);
    AsPlainText(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // After the modality: a message box's setWindowModality resets its window flags.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    QObject::connect(box, &QDialog::finished, box, [state, slot] { state->popupSlots.Release(slot); });
    state->boxes.removeAll(nullptr);
    state->boxes << box;
    box->show();
}

QList<QMessageBox*> CPopupBoxes::Boxes() const {
    QList<QMessageBox*> boxes;
    for (const QPointer<QMessageBox>& box : m_state->boxes)
        if (box && box->isVisible()) boxes << box.data();
    return boxes;
}
