/*
 * Builds the request paths for storing, clearing and moving to camera presets, and maps each
 * dialog button to a path of the camera model. IsSafePath screens a path for control bytes.
 */
#include "video/presets/PresetPaths.h"

#include "platform/StringFormat.h"

#include <algorithm>

namespace PresetPaths {

// The preset number fills both the Kind field and the suffix of the stored name: for n = 3 the
// path ends "Kind=3&Data=Dravelin_3".
std::string StorePreset(int n) { return StrFormat("Set?Func=PresetName&Kind=%d&Data=Dravelin_%d", n, n); }

std::string ClearPreset(int n) { return StrFormat("Set?Func=PresetName&Kind=%d&Data=", n); }

std::string MoveToPreset(int n) { return StrFormat("Set?Func=PresetCnt&Kind=%d", n); }

// Returns a reference into the model, so the model must outlive the returned path.
const std::string& ButtonPath(const CCgi& model, Button button) {
    switch (button) {
        case Button::Up: return model.upPath;
        case Button::Down: return model.downPath;
        case Button::Left: return model.leftPath;
        case Button::Right: return model.rightPath;
        case Button::UpSmall: return model.upSmallPath;
        case Button::DownSmall: return model.downSmallPath;
        case Button::LeftSmall: return model.leftSmallPath;
        case Button::RightSmall: return model.rightSmallPath;
        case Button::ZoomTele: return model.zoomInPath;
        case Button::ZoomWide: return model.zoomOutPath;
        // Home breaks out of the switch, as does any value outside the listed ones, and falls to
        // the home path below.
        case Button::Home: break;
    }
    return model.homePath;
}

// Any byte below 0x20 or equal to 0x7F gives false. An empty path has no such byte and gives true.
bool IsSafePath(std::string_view path) {
    return std::none_of(path.begin(), path.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

}  // namespace PresetPaths
