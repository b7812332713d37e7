/*
 * Holds the live settings in g_Settings and publishes read-only copies of their SettingsBlock
 * part. PublishSettings swaps in a fresh copy under a mutex, and SettingsSnapshot hands out the
 * current one. A reader's shared_ptr keeps its copy alive after a newer one replaces it.
 */
#include "app/Settings.h"

#include <mutex>

SettingsState g_Settings;

namespace {
std::mutex g_publishMutex;
std::shared_ptr<const SettingsBlock> g_published;
}  // namespace

void SettingsState::Clear() {
    // Resets the SettingsBlock part to its defaults; the state fields that follow are zeroed one
    // by one.
    static_cast<SettingsBlock&>(*this) = SettingsBlock{};
    g_LocalAddress = 0;
    g_nPrevView = 0;
    g_nPrevViewSub = 0;
    g_nSelectedCamera = 0;
    g_nCtlBarWidth = 0;
    g_bToolBarShown = 0;
    for (PaneRect& r : g_PlayPaneRect) r = {};
    for (PaneRect& r : g_PaneRect) r = {};
    g_bNetAutoConnectDone = 0;
    for (int& v : g_NewNetCameraDefaults) v = 0;
    g_bViewWatchdog1 = 0;
    g_bViewWatchdog2 = 0;
    g_bFullScreen = 0;
    g_nScrollPage = 0;
    g_nScrollCountdown = 0;
    g_bPageChanging = 0;
    g_bPresetDlgOpen = 0;
    g_nCurrentView = 0;
    g_nCtlBarTab = 0;
    g_EventMailLastTime = 0;
    g_EventMailCount = 0;
}

void PublishSettings() {
    // The copy is made before the lock, so the lock guards only the pointer swap.
    auto copy = std::make_shared<const SettingsBlock>(static_cast<const SettingsBlock&>(g_Settings));
    std::lock_guard lock(g_publishMutex);
    g_published = std::move(copy);
}

std::shared_ptr<const SettingsBlock> SettingsSnapshot() {
    std::lock_guard lock(g_publishMutex);
    // Before any publish, a default block is made and kept, so later callers share that same one.
    if (!g_published) g_published = std::make_shared<const SettingsBlock>();
    return g_published;
}
