#pragma once
// The keyboard shortcuts of the whole station: one application-wide event filter that
// sees every key-down of every window, modal dialogs included, and acts on the keys of
// the shortcut table before the focused widget gets the key. The key goes on to the
// focused widget (Shift+Space still types a space into a field), except a camera
// command while a list has the focus: Shift+Down in the camera list moves the selected
// camera, not also the selection.

#include <QObject>

#include <vector>

struct ShortcutAction;

class CShortcutFilter : public QObject {
    Q_OBJECT
public:
    // Installs the one filter on the application, or removes it.
    static void Install();
    static void Remove();

    // The filter's look at an event: a key-down that reaches a window. Returns true
    // (the key is taken) only for a camera command while a list has the focus.
    bool PreTranslateMessage(QObject* receiver, QEvent* event);

    // Camera camera alone on one screen, unless paging is on.
    static void SelectCamera(int camera);
    // Carries out the actions of one key, in order.
    static void Run(const std::vector<ShortcutAction>& actions);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
