#pragma once
// Command numbers of the main window's menus, toolbars and keys.

namespace Cmd {

inline constexpr int ID_FILE_SAVE_SETTINGS = 32803;  // 設定を保存 (Ctrl+S)
inline constexpr int ID_FILE_SAVE_JPEG = 32829;      // 選択画面の画像をJPG保存
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_HELP_FILE = 32843;

inline constexpr int ID_VIEW_1 = 32773;
inline constexpr int ID_VIEW_4 = 32774;
inline constexpr int ID_VIEW_6 = 32804;
inline constexpr int ID_VIEW_9 = 32776;
inline constexpr int ID_VIEW_10 = 32815;
inline constexpr int ID_VIEW_13 = 32816;
inline constexpr int ID_VIEW_16 = 32777;
inline constexpr int ID_VIEW_2A = 32823;  // two screens, variant 2 (F12 only)
inline constexpr int ID_VIEW_2B = 32824;  // two screens, variant 3 (F12 only)
inline constexpr int ID_VIEW_PREV = 32861;  // back to the previous layout (nothing issues it)
inline constexpr int ID_VIEW_FULLSCREEN = 32841;
inline constexpr int ID_VIEW_EVENTWND = 32885;
inline constexpr int ID_VIEW_CTLBAR = 32801;
inline constexpr int ID_VIEW_TOOLBARS = 32863;
inline constexpr int ID_VIEW_SWITCHBAR = 32864;  // sent by the view when it switches views

inline constexpr int ID_FTP_SWITCH = 32836;
inline constexpr int ID_SNTP_SWITCH = 32837;

inline constexpr int ID_SET_POLING = 32778;
inline constexpr int ID_SET_OPTION = 32779;
inline constexpr int ID_SET_EVENT = 32880;
inline constexpr int ID_SET_SNTP = 32820;
inline constexpr int ID_ENTRY_CAMERA_MODELS = 32831;
inline constexpr int ID_ENTRY_FTP_USERS = 32834;
inline constexpr int ID_INFO_CAMERA_SETTINGS = 32830;
inline constexpr int ID_INFO_RECORDINGS = 32832;

inline constexpr int ID_PRESET = 32826;      // nothing issues it
inline constexpr int ID_VIEWER = 32817;      // nothing issues it
inline constexpr int ID_CTRL_P = 32808;      // Ctrl+P; no handler

// Camera-select toolbar, buttons 0..15: cameras 1..16.
inline constexpr int kCameraSelect[16] = {32847, 32848, 32849, 32850, 32851, 32852, 32853, 32854,
                                          32855, 32856, 32857, 32858, 32859, 32862, 32846, 32860};
// Map-icon toolbar, buttons 0..13.
inline constexpr int ID_MAP_ICON_FIRST = 32865;
inline constexpr int ID_MAP_ICON_LAST = 32878;

// The nine layout commands, whose buttons are checked one at a time.
inline constexpr int kLayoutCommands[9] = {ID_VIEW_1,  ID_VIEW_2A, ID_VIEW_2B,  ID_VIEW_4, ID_VIEW_6,
                                           ID_VIEW_9,  ID_VIEW_10, ID_VIEW_13, ID_VIEW_16};

// Screen count of a layout command, 0 for other commands.
constexpr int LayoutScreens(int id) {
    switch (id) {
        case ID_VIEW_1: return 1;
        case ID_VIEW_2A: case ID_VIEW_2B: return 2;
        case ID_VIEW_4: return 4;
        case ID_VIEW_6: return 6;
        case ID_VIEW_9: return 9;
        case ID_VIEW_10: return 10;
        case ID_VIEW_13: return 13;
        case ID_VIEW_16: return 16;
        default: return 0;
    }
}

// The layout command of a layout (VIEW, VIEWSUB), 0 when VIEW names none.
constexpr int LayoutCommand(int view, int viewSub) {
    switch (view) {
        case 1: return ID_VIEW_1;
        case 2: return viewSub == 2 ? ID_VIEW_2A : ID_VIEW_2B;
        case 4: return ID_VIEW_4;
        case 6: return ID_VIEW_6;
        case 9: return ID_VIEW_9;
        case 10: return ID_VIEW_10;
        case 13: return ID_VIEW_13;
        case 16: return ID_VIEW_16;
        default: return 0;
    }
}

}  // namespace Cmd
