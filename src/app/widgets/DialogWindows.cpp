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
// The boxes and modal dialogs open now.
QList<QPointer<QDialog>> s_open;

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

void Forget(QDialog* dialog) {
    s_open.removeAll(dialog);
    s_open.removeAll(nullptr);
}

void Remember(QDialog* dialog) {
    Forget(dialog);
    s_open.append(dialog);
}

// A window that the window manager stacks: not a menu, tooltip or splash.
bool IsStackedWindow(const QWidget& widget) {
    const Qt::WindowType type = widget.windowType();
    return widget.isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
}

bool IsOpen(const QWidget* window) {
    for (const QPointer<QDialog>& dialog : s_open)
        if (dialog == window) return true;
    return false;
}

// Puts the station's other top-most windows (the event window with 常に前面表示) below the
// open boxes and modal dialogs, so that none that waits for the operator lies under one.
// Lowered, not the boxes raised: window managers raise a modal box by raising the window
// it belongs to, which a top-most window stays above.
void LowerTopMostWindows() {
    s_open.removeAll(nullptr);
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
        if (*it && (*it)->isModal() && (*it)->isVisible()) return *it;
    return nullptr;
}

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
        type != QEvent::WindowActivate)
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
            if (managed && !event->spontaneous()) Forget(dialog);
            break;
        case QEvent::WindowActivate:
            if (!managed) {  // clicked into, or activated by its command
                LowerTopMostWindows();
                GiveKeysBackToWaitingWindow(widget);
            }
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
