#pragma once
// The popup service as windows: each popup is an information box of its own with the
// window title as caption, shown above the other windows without blocking anything and
// without taking the keys from the window in use; clicked into, it has them.
// Each opens a step down and right of the newest popup still open, and beside the
// active dialog rather than over it (events/PopupPlacement.h).
// ShowPopupMessage may be called from any thread and returns at once; at most five
// boxes are open, a sixth popup is dropped. Installed as the core's popup service at
// start-up; the boxes themselves live on the user-interface thread and do not depend
// on this object's life.

#include "events/PopupService.h"
#include "events/PopupSlots.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>

#include <memory>
#include <string>

class CPopupBoxes final : public IPopupService {
public:
    CPopupBoxes();

    void ShowPopupMessage(const std::string& text) override;
    void ClearPopupMessages() override;

    const CPopupSlots& Slots() const { return m_state->popupSlots; }
    // The boxes open now; user-interface thread.
    QList<QMessageBox*> Boxes() const;
    // Deletes the boxes still open, as the program ends; user-interface thread.
    void DeleteBoxes();

private:
    struct State {
        CPopupSlots popupSlots;
        QList<QPointer<QMessageBox>> boxes;  // user-interface thread
    };
    static void Open(const std::shared_ptr<State>& state, int slot, const std::string& text);
    // Moves a box that is being shown to its place.
    static void Place(const State& state, QMessageBox& box);

    std::shared_ptr<State> m_state;
};
