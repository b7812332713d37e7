#pragma once
// Which network camera the automatic connection at start-up puts on which screen.

#include <array>
#include <vector>

struct AutoConnectStep {
    int camera = 0;  // index in the camera list
    int screen = 0;  // screen index 0..63
    bool operator==(const AutoConnectStep&) const = default;
};

// Walks the 64 screens in order, skipping those in use. A screen goes to the first
// camera whose fixed screen it is (screen number - 1 equals its index); otherwise,
// unless an analog camera has it as its fixed screen, to the next camera that takes
// any screen (screen 0), each such camera taken once, in list order.
// cameraScreens and analogScreens hold the cameras' screen numbers (0 automatic).
std::vector<AutoConnectStep> PlanAutoConnect(const std::vector<int>& cameraScreens, const std::vector<int>& analogScreens,
                                             const std::array<bool, 64>& screenInUse);
