#pragma once
// The keyboard shortcuts of the whole station: one application-wide event filter that
// sees every key-down of every window, modal dialogs included, and acts on the keys of
// the shortcut table before the focused widget gets the key (so Shift+Down in the camera
// list moves the camera that was selected, then the selection). It never takes a key.

#include <QObject>

#include <vector>

struct ShortcutAction;

class CShortcutFilter : public QObject {
    Q_OBJECT
public:
    // Installs the one filter on the application, or removes it.
    static void Install();
    static void Remove();

    // The filter's look at an event: a key-down that reaches a window. Returns false,
    // so that the event goes on to its receivers unchanged.
    bool PreTranslateMessage(QObject* receiver, QEvent* event);

    // Camera camera alone on one screen, unless paging is on.
    static void SelectCamera(int camera);
    // Carries out the actions of one key, in order.
    static void Run(const std::vector<ShortcutAction>& actions);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
