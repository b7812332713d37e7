#pragma once
// Rules that the network and the analog camera bar share: the status column, the
// screen column, which screen a connect takes, and which screen shows a camera.
// User-interface thread.

#include <array>
#include <string>
#include <string_view>

namespace BarRules {

// Row status, column 0 and its image.
enum RowStatus { kRowIdle = 0, kRowConnected = 1, kRowRecording = 2 };

// "録画中", "接続中" or empty (CP932).
std::string StatusText(int status);
// A fixed screen number, or "AUTO" for 0.
std::string ScreenText(int screenNumber);

// The screen a connect takes. In the automatic pass its screen while that is free, else
// -1 (the connect ends without a word); otherwise the camera's fixed screen (number
// 1..64) when free, else the lowest free screen, else kNoScreen (255).
int ConnectScreen(bool automaticPass, int automaticScreen, int screenNumber);

// Screens 0..63 that a camera uses now.
std::array<bool, 64> ScreensInUse();

// The first live screen whose caption names the camera (as its slot holds the name),
// ignoring case; -1.
int ScreenShowing(std::string_view cameraName);

}  // namespace BarRules
