/*
 * Turns each key-down that reaches a window into the shortcut table's actions, and carries them
 * out on the main frame, the camera view and the camera control bar. Install puts a single filter
 * on the application. eventFilter hands every event to PreTranslateMessage. That call maps the Qt
 * key to a ShortcutKey, asks ShortcutActions for the actions that Shift, Ctrl, the paging setting
 * and g_bKeysOff allow, and runs them in order through Run.
 */
#include "ui/ShortcutFilter.h"

#include "app/Settings.h"
#include "app/ShortcutTable.h"
#include "ui/CommandIds.h"
#include "ui/DravelinView.h"
#include "ui/MainFrame.h"
#include "video/bars/widgets/CameraCtlBar.h"
#include "video/screens/widgets/CameraView.h"
#include "video/screens/widgets/PicStatic.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>

namespace {

// The installed filter. A QPointer reads null once the filter is deleted, by Remove or together
// with the application, so Install can install it again.
QPointer<CShortcutFilter> s_filter;

// F1..F12 map by offset, so Qt::Key_F5 (Key_F1 + 4) gives ShortcutKey::F1 + 4. This needs
// ShortcutKey's F keys to be consecutive, as Qt's are. Any key not listed gives Other.
ShortcutKey KeyOf(int qtKey) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<ShortcutKey>(static_cast<int>(ShortcutKey::F1) + (qtKey - Qt::Key_F1));
    switch (qtKey) {
        case Qt::Key_Up: return ShortcutKey::Up;
        case Qt::Key_Down: return ShortcutKey::Down;
        case Qt::Key_Left: return ShortcutKey::Left;
        case Qt::Key_Right: return ShortcutKey::Right;
        case Qt::Key_Space: return ShortcutKey::Space;
        case Qt::Key_P: return ShortcutKey::P;
        default: return ShortcutKey::Other;
    }
}

// A value that is not one of the listed buttons falls out of the switch and gives command id 0.
int ButtonId(int button) {
    switch (static_cast<ShortcutButton>(button)) {
        case ShortcutButton::Up: return CCameraCtlBar::kUp;
        case ShortcutButton::Down: return CCameraCtlBar::kDown;
        case ShortcutButton::Left: return CCameraCtlBar::kLeft;
        case ShortcutButton::Right: return CCameraCtlBar::kRight;
        case ShortcutButton::ZoomIn: return CCameraCtlBar::kZoomIn;
        case ShortcutButton::ZoomOut: return CCameraCtlBar::kZoomOut;
        case ShortcutButton::Home: return CCameraCtlBar::kHome;
    }
    return 0;
}

}  // namespace

// A second call while a filter exists does nothing. Making the application the parent deletes the
// filter with it.
void CShortcutFilter::Install() {
    if (s_filter) return;
    s_filter = new CShortcutFilter;
    s_filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(s_filter);
}

// Deleting the filter also takes it off the application's filter list, and s_filter turns null by
// itself.
void CShortcutFilter::Remove() { delete s_filter.data(); }

bool CShortcutFilter::eventFilter(QObject* watched, QEvent* event) { return PreTranslateMessage(watched, event); }

bool CShortcutFilter::PreTranslateMessage(QObject* receiver, QEvent* event) {
    // A key goes to its window first and then, while it is not taken, from the focused
    // widget up to the window's widget: only the window's step counts.
    if (event->type() != QEvent::KeyPress || !receiver->isWindowType()) return false;
    // The cast is valid because only KeyPress events get past the check above.
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    const std::vector<ShortcutAction> actions =
        ShortcutActions(KeyOf(key->key()), modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier),
                        g_Settings.SCROLLVIEW, g_bKeysOff != 0);
    // The actions run whatever the return value is, so the key still reaches the focused widget
    // after its shortcut has acted.
    Run(actions);
    // A camera command is not also a move in a list: in the camera list it would select
    // another camera for the next key.
    const bool cameraCommand = std::any_of(actions.begin(), actions.end(),
                                           [](const ShortcutAction& a) { return a.kind == ShortcutAction::Kind::BarButton; });
    // The focus is the application's focus widget, not the receiver. Any QAbstractItemView counts
    // as a list, whether it is a list, a table or a tree.
    return cameraCommand && qobject_cast<QAbstractItemView*>(QApplication::focusWidget()) != nullptr;
}

// Nothing happens without a main frame or while SCROLLVIEW is 1. The current layout is kept for
// PreviousLayout unless it is already the single view: from VIEW 4, g_nPrevView becomes 4, and a
// second press in VIEW 1 keeps that 4.
void CShortcutFilter::SelectCamera(int camera) {
    CMainFrame* frame = GetMainFrame();
    if (!frame || g_Settings.SCROLLVIEW == 1) return;
    g_Settings.g_nSelectedCamera = camera;
    if (g_Settings.VIEW != 1) g_Settings.g_nPrevView = g_Settings.VIEW;
    frame->OnCommand(Cmd::ID_VIEW_1);
}

void CShortcutFilter::Run(const std::vector<ShortcutAction>& actions) {
    using Kind = ShortcutAction::Kind;
    for (const ShortcutAction& a : actions) {
        // The frame is looked up again for each action. Once it is gone, the remaining actions are
        // skipped.
        CMainFrame* frame = GetMainFrame();
        if (!frame) return;
        switch (a.kind) {
            case Kind::SelectCamera: SelectCamera(a.value); break;
            case Kind::ClickScreen:
                // The click goes only to a screen that has a picture; on a screen without one the
                // action does nothing.
                if (CPicStatic* picture = frame->View()->CameraView()->Picture(a.value)) picture->OnLButtonDown();
                break;
            case Kind::FullScreen: frame->OnCommand(Cmd::ID_VIEW_FULLSCREEN); break;
            case Kind::PreviousLayout:
                // Camera 1 is selected and the settings are published before the remembered
                // layout's command runs. A command id of 0 for that view and sub-view runs
                // nothing.
                g_Settings.g_nSelectedCamera = 1;
                PublishSettings();
                if (int id = Cmd::LayoutCommand(g_Settings.g_nPrevView, g_Settings.g_nPrevViewSub)) frame->OnCommand(id);
                break;
            case Kind::CtrlP: frame->OnCommand(Cmd::ID_CTRL_P); break;
            case Kind::BarButton:
                // Without the control bar the action does nothing. A button that ButtonId does not
                // know sends id 0.
                if (theCameraCtlBar) theCameraCtlBar->OnCommand(ButtonId(a.value));
                break;
        }
    }
}
