#include "events/widgets/PopupBoxes.h"

#include "app/AppNames.h"
#include "app/widgets/PlainText.h"
#include "app/widgets/QtText.h"
#include "events/PopupPlacement.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <functional>
#include <initializer_list>
#include <utility>

namespace {

PopupPlacement::Rect Frame(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// What a window manager's frame adds around a window: from the first of the windows
// given, then of the station's windows, whose frame is known (a window just shown has
// none yet).
QMargins FrameMargins(std::initializer_list<const QWidget*> first) {
    auto of = [](const QWidget* w) {
        const QRect frame = w->frameGeometry(), inner = w->geometry();
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
    };
    for (const QWidget* w : first)
        if (w && !of(w).isNull()) return of(w);
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !of(w).isNull()) return of(w);
    return {};
}

// A popup box that takes its place as it is shown, once it knows its size.
class CPopupBox final : public QMessageBox {
public:
    CPopupBox(const QString& text, std::function<void(QMessageBox&)> place)
        : QMessageBox(QMessageBox::Information, QString::fromUtf8(kAppTitle), text, QMessageBox::Ok),
          m_place(std::move(place)) {}

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // sizes the box
        if (!event->spontaneous() && m_place) m_place(*this);
    }

private:
    std::function<void(QMessageBox&)> m_place;
};

}  // namespace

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

void CPopupBoxes::Place(const State& state, QMessageBox& box) {
    const QScreen* screen = box.screen();
    if (!screen) return;
    const QMessageBox* last = nullptr;
    for (const QPointer<QMessageBox>& open : state.boxes)
        if (open && open != &box && open->isVisible()) last = open;
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog && !dialog->isVisible()) dialog = nullptr;
    // Frames on the screen; a popup's frame is its window with the margins of the others.
    const QMargins margins = FrameMargins({dialog, last});
    PopupPlacement::Input in;
    in.area = Frame(screen->availableGeometry());
    in.width = box.width() + margins.left() + margins.right();
    in.height = box.height() + margins.top() + margins.bottom();
    if (last) {
        const QPoint at = last->geometry().topLeft();
        in.last = PopupPlacement::Point{at.x() - margins.left(), at.y() - margins.top()};
    }
    if (dialog) {
        in.dialog = Frame(dialog->geometry().marginsAdded(margins));
        QRect buttons;
        for (const QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->isVisible()) buttons |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (!buttons.isEmpty()) in.buttons = Frame(buttons);
    }
    const PopupPlacement::Point at = PopupPlacement::Place(in);
    // The window itself, so that the place holds before the frame is known.
    box.setGeometry(QRect(QPoint(at.x + margins.left(), at.y + margins.top()), box.size()));
}

void CPopupBoxes::Open(const std::shared_ptr<State>& state, int slot, const std::string& text) {
    auto* box = new CPopupBox(QStr(text), [state](QMessageBox& b) { Place(*state, b); });
    AsPlainText(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Shown and raised, but the keys stay with the window in use until the box is clicked.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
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

void CPopupBoxes::DeleteBoxes() {
    const QList<QPointer<QMessageBox>> boxes = std::exchange(m_state->boxes, {});
    for (const QPointer<QMessageBox>& box : boxes) delete box.data();
}
