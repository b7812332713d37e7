#pragma once
// The request paths of the preset dialog: the camera presets it stores, clears and
// moves to, and the camera-model paths of its control buttons.

#include "cameras/Cgi.h"

#include <string>
#include <string_view>

namespace PresetPaths {

// The dialog's camera buttons.
enum class Button { Up, Down, Left, Right, UpSmall, DownSmall, LeftSmall, RightSmall, Home, ZoomTele, ZoomWide };

// "Set?Func=PresetName&Kind=n&Data=Dravelin_n": stores the camera's position as preset n.
std::string StorePreset(int n);
// "Set?Func=PresetName&Kind=n&Data=": clears the name of preset n.
std::string ClearPreset(int n);
// "Set?Func=PresetCnt&Kind=n": moves to preset n (0: home).
std::string MoveToPreset(int n);

// The model's path of a button.
const std::string& ButtonPath(const CCgi& model, Button button);

// Whether a path may go into a request line: no control byte (below 0x20, or 0x7F).
bool IsSafePath(std::string_view path);

}  // namespace PresetPaths
