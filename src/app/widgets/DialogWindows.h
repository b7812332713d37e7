#pragma once
// The one place where every dialog and message box of the station gets its window
// flags and modality: an application-wide event filter that looks at each dialog as it
// is shown.
//
// - A modal dialog blocks only its own window: the window it belongs to and that
//   window's owners (a box without an owner belongs to the main window). Popups and the
//   event window stay usable while a dialog is open, the event window by the mouse.
// - Modal dialogs and message boxes have a title and a close button only, and keep their
//   size unless they have a size grip; they are kept above the other windows, a top-most
//   event window included: while such windows are open, a top-most window of the
//   station that is shown or clicked into is lowered below them (window managers raise
//   a modal box by raising the window it belongs to, which a top-most window stays
//   above). A message box is wide enough for its caption.
// - Such a window that the window manager minimises anyway (some managers offer it on
//   every window, and minimise the owner with it) comes back at once, with its owners,
//   so that no dialog and no window behind it is lost without a task bar.
// - The newest open box or modal dialog keeps the keys: a window that it does not block
//   (the event window) and that is clicked into gives them back to it at once, wherever
//   the click landed, title bar included. Popups wait for nothing: one clicked into keeps
//   the keys.
// - A dialog or box that closes with the keys gives them back: to the newest box or modal
//   dialog still open, else to the window that had them when it was shown, else to the
//   main window. Window managers would give them to the window focused before, which is
//   a popup that opened meanwhile.
// Modeless dialogs (the event window, the viewer) keep their own flags.

#include <QObject>

class QDialog;
class QWidget;

class CDialogWindows : public QObject {
    Q_OBJECT
public:
    static void Install();
    static void Remove();
    // The main window, which the main frame sets while it exists (nullptr: none).
    static void SetMainWindow(QWidget* window);

    // What the filter does to a dialog that is being shown.
    static void Prepare(QDialog& dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
