#include "app/widgets/DialogWindows.h"

#include "app/widgets/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {

CDialogWindows* s_filter = nullptr;
QPointer<QWidget> s_mainWindow;
// A box or modal dialog open now, and the window that had the keys when it was shown.
struct OpenWindow {
    QPointer<QDialog> dialog;
    QPointer<QWidget> cameFrom;
};
// The boxes and modal dialogs open now, the newest last.
QList<OpenWindow> s_open;

// Modal dialogs and every message box, a popup included.
bool IsManaged(const QDialog& dialog) {
    return dialog.isWindow() && (dialog.isModal() || qobject_cast<const QMessageBox*>(&dialog));
}

// The main window, for a modal window that has no owner of its own.
QWidget* OwnerOfOwnerless(const QWidget& window) {
    QWidget* main = s_mainWindow;
    return main && main != &window && main->isVisible() ? main : nullptr;
}

void Unminimise(QWidget* window) {
    if (window && window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}

// The dialog and the windows it belongs to, back from a minimise.
void RestoreWithOwners(QWidget* dialog) {
    QWidget* window = dialog;
    for (; window; window = window->parentWidget() ? window->parentWidget()->window() : nullptr) Unminimise(window);
    Unminimise(s_mainWindow);
}

void ForgetClosed() {
    s_open.removeIf([](const OpenWindow& open) { return !open.dialog; });
}

// The window the dialog came from, which it no longer remembers.
QPointer<QWidget> Forget(QDialog* dialog) {
    QPointer<QWidget> cameFrom;
    for (const OpenWindow& open : s_open)
        if (open.dialog == dialog) cameFrom = open.cameFrom;
    s_open.removeIf([dialog](const OpenWindow& open) { return open.dialog == dialog; });
    ForgetClosed();
    return cameFrom;
}

// A dialog being shown, and the window it comes from: the one with the keys (a popup
// takes none as it opens), else its owner.
void Remember(QDialog* dialog) {
    Forget(dialog);
    QWidget* cameFrom = QApplication::activeWindow();
    if (!cameFrom || cameFrom == dialog)
        cameFrom = dialog->parentWidget() ? dialog->parentWidget()->window() : OwnerOfOwnerless(*dialog);
    s_open.append(OpenWindow{dialog, cameFrom});
}

// A window that the window manager stacks: not a menu, tooltip or splash.
bool IsStackedWindow(const QWidget& widget) {
    const Qt::WindowType type = widget.windowType();
    return widget.isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
}

bool IsOpen(const QWidget* window) {
    for (const OpenWindow& open : s_open)
        if (open.dialog == window) return true;
    return false;
}

// Puts the station's other top-most windows (the event window with 常に前面表示) below the
// open boxes and modal dialogs, so that none that waits for the operator lies under one.
// Lowered, not the boxes raised: window managers raise a modal box by raising the window
// it belongs to, which a top-most window stays above.
void LowerTopMostWindows() {
    ForgetClosed();
    if (s_open.isEmpty()) return;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && IsStackedWindow(*window) && !IsOpen(window) &&
            window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            window->lower();
}

// The newest open box or modal dialog, which waits for the operator's answer; nullptr
// when none is open (popups wait for nothing).
QDialog* WaitingWindow() {
    for (auto it = s_open.crbegin(); it != s_open.crend(); ++it)
        if (it->dialog && it->dialog->isModal() && it->dialog->isVisible()) return it->dialog;
    return nullptr;
}

bool TakesKeys(const QWidget* window) { return window && window->isVisible() && !window->isMinimized(); }

// A dialog or box that had the keys has closed. Window managers give them to the window
// focused last but one, which is a popup that opened meanwhile (one shown without the
// keys still comes next in their order): the keys go back to the box or dialog that
// still waits, else to the window the closed one came from, else to the main window.
// Asked once the close is done, so that the window manager has handled it first; not
// when the dialog is shown again meanwhile (a change of its window flags).
void GiveKeysBackAfterClose(QPointer<QDialog> closed, QPointer<QWidget> cameFrom) {
    QTimer::singleShot(0, s_filter, [closed, cameFrom] {
        if (closed && closed->isVisible()) return;
        QWidget* target = WaitingWindow();
        if (!target) target = TakesKeys(cameFrom) ? cameFrom.data() : s_mainWindow.data();
        if (TakesKeys(target)) target->activateWindow();
    });
}

// The window of ours that has the keys, as its activation told. Qt forgets it as it
// hides the window, before the window's Hide event.
QPointer<QWidget> s_keys;

// The window clicked into that is to give the keys back, once no mouse button is down.
QPointer<QWidget> s_giveKeysFrom;
bool s_giveKeysPending = false;

// A window that no open box blocks (the event window) was clicked into while a box or
// modal dialog waits: the keys go back to that one. Not between a press and its release,
// which would cancel the click on a button (a press on a window manager's frame reaches
// no window of ours). Window managers raise the window a box belongs to with the box, so
// the clicked window is raised again over it, unless it is a top-most one, which stays
// below the box.
void GiveKeysBackNow() {
    if (!s_giveKeysPending || QApplication::mouseButtons() != Qt::NoButton) return;
    s_giveKeysPending = false;
    QDialog* waiting = WaitingWindow();
    if (!waiting || QApplication::activeWindow() == waiting) return;
    waiting->raise();
    waiting->activateWindow();
    QWidget* clicked = s_giveKeysFrom;
    if (clicked && clicked->isVisible() && !clicked->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        clicked->raise();
}

// Once the event that is being handled (an activation, a release) is done.
void GiveKeysBackSoon() {
    if (s_giveKeysPending) QTimer::singleShot(0, s_filter, [] { GiveKeysBackNow(); });
}

void GiveKeysBackToWaitingWindow(QWidget* clicked) {
    if (!WaitingWindow()) return;
    s_giveKeysFrom = clicked;
    s_giveKeysPending = true;
    GiveKeysBackSoon();
}

void LowerTopMostWindowsSoon() {
    // Once the window just shown is mapped, so that the window manager has stacked it.
    if (!s_open.isEmpty()) QTimer::singleShot(0, s_filter, [] { LowerTopMostWindows(); });
}

}  // namespace

void CDialogWindows::SetMainWindow(QWidget* window) { s_mainWindow = window; }

void CDialogWindows::Install() {
    if (s_filter) return;
    s_filter = new CDialogWindows;
    QApplication::instance()->installEventFilter(s_filter);
}

void CDialogWindows::Remove() {
    delete s_filter;
    s_filter = nullptr;
}

void CDialogWindows::Prepare(QDialog& dialog) {
    if (!dialog.isWindow()) return;
    if (dialog.windowModality() == Qt::ApplicationModal) {
        // Modal to its own window only. The widget's modality alone would reach the
        // window system only at the next show.
        QWidget* owner = dialog.parentWidget() ? nullptr : OwnerOfOwnerless(dialog);
        dialog.setWindowModality(Qt::WindowModal);
        if (QWindow* handle = dialog.windowHandle()) {
            handle->setModality(Qt::WindowModal);
            if (owner && owner->windowHandle()) handle->setTransientParent(owner->windowHandle());
        }
    }
    if (!IsManaged(dialog)) return;

    const bool resizable = dialog.isSizeGripEnabled();
    Qt::WindowFlags flags = dialog.windowFlags();
    flags.setFlag(Qt::WindowMinimizeButtonHint, false);
    if (!resizable) flags.setFlag(Qt::WindowMaximizeButtonHint, false);
    flags.setFlag(Qt::WindowStaysOnTopHint);
    if (flags != dialog.windowFlags()) {
        // On the window being shown: setWindowFlags would hide it again.
        dialog.overrideWindowFlags(flags);
        if (QWindow* handle = dialog.windowHandle()) handle->setFlags(flags);
    }
    // A window that cannot be resized is one that no window manager maximises. A message
    // box sizes itself as it is shown, wide enough for its caption.
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) MessageBox::FitToTitle(*box);
    else if (!resizable) dialog.setFixedSize(dialog.size());
}

bool CDialogWindows::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonRelease) {
        GiveKeysBackSoon();
        return false;
    }
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowStateChange &&
        type != QEvent::WindowActivate && type != QEvent::WindowDeactivate)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !IsStackedWindow(*widget)) return false;
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && type == QEvent::Show && !event->spontaneous()) Prepare(*dialog);
    const bool managed = dialog && IsManaged(*dialog);
    switch (type) {
        case QEvent::Show:
            if (event->spontaneous()) break;
            if (managed) Remember(dialog);
            LowerTopMostWindowsSoon();
            break;
        case QEvent::Hide:
            if (dialog && !event->spontaneous()) {
                const bool hadKeys = s_keys == dialog;
                QPointer<QWidget> cameFrom = Forget(dialog);
                if (!managed && dialog->parentWidget()) cameFrom = dialog->parentWidget()->window();
                if (hadKeys) GiveKeysBackAfterClose(dialog, cameFrom);
            }
            break;
        case QEvent::WindowActivate:
            s_keys = widget;
            if (!managed) {  // clicked into, or activated by its command
                LowerTopMostWindows();
                GiveKeysBackToWaitingWindow(widget);
            }
            break;
        case QEvent::WindowDeactivate:
            // To another program's window; a window that is being hidden keeps them in s_keys
            // until its Hide.
            if (s_keys == widget && widget->testAttribute(Qt::WA_Mapped)) s_keys = nullptr;
            break;
        default:
            if (managed && dialog->isMinimized()) {
                QPointer<QDialog> guard(dialog);
                QTimer::singleShot(0, dialog, [guard] { RestoreWithOwners(guard); });
            }
            break;
    }
    return false;
}
