/*
 * Holds the decisions that the network and the analog camera bar share, reading the live screens'
 * free marks in g_ViewSlot and their captions. ConnectScreen and ScreensInUse both ask Free, so a
 * screen counts as taken whenever its free mark differs from kFree.
 */
#include "video/bars/BarRules.h"

#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "video/network/ScreenCaption.h"
#include "video/screens/ScreenState.h"
#include "video/slots/CamSlot.h"

namespace BarRules {

namespace {
// There is no bounds check, so callers keep screen within 0..kLiveScreenCount-1.
bool Free(int screen) { return g_ViewSlot[static_cast<std::size_t>(screen)].freeMark.load() == ScreenState::kFree; }
}  // namespace

std::string StatusText(int status) {
    if (status == kRowRecording) return Mb("録画中");
    if (status == kRowConnected) return Mb("接続中");
    return {};
}

std::string ScreenText(int screenNumber) { return screenNumber == 0 ? std::string("AUTO") : StrFormat("%d", screenNumber); }

int ConnectScreen(bool automaticPass, int automaticScreen, int screenNumber) {
    // The automatic pass never falls back to another screen: a taken or out-of-range screen gives
    // -1.
    if (automaticPass) return automaticScreen >= 0 && automaticScreen < kLiveScreenCount && Free(automaticScreen) ? automaticScreen : -1;
    const int fixed = screenNumber - 1;
    // A screen number of 0 (automatic) gives fixed -1, so the search goes straight to the lowest
    // free screen.
    if (fixed >= 0 && fixed < kLiveScreenCount && Free(fixed)) return fixed;
    for (int s = 0; s < kLiveScreenCount; ++s)
        if (Free(s)) return s;
    return kNoScreen;
}

std::array<bool, 64> ScreensInUse() {
    std::array<bool, 64> inUse{};
    for (int s = 0; s < kLiveScreenCount; ++s) inUse[static_cast<std::size_t>(s)] = !Free(s);
    return inUse;
}

int ScreenShowing(std::string_view cameraName) {
    const std::string caption = SlotName(cameraName);
    for (int s = 0; s < kLiveScreenCount; ++s)
        if (TextCodec::EqualsNoCase(LiveScreenCaption(s), caption)) return s;
    return -1;
}

}  // namespace BarRules
