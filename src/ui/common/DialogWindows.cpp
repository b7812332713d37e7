#include "ui/common/DialogWindows.h"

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
    // box sizes itself as it is shown.
    if (!resizable && !qobject_cast<QMessageBox*>(&dialog)) dialog.setFixedSize(dialog.size());
}

bool CDialogWindows::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::WindowStateChange) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow()) return false;
    if (type == QEvent::Show) {
        if (!event->spontaneous()) Prepare(*dialog);
    } else if (dialog->isMinimized() && IsManaged(*dialog)) {
        QPointer<QDialog> guard(dialog);
        QTimer::singleShot(0, dialog, [guard] { RestoreWithOwners(guard); });
    }
    return false;
}
