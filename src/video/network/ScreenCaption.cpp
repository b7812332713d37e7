/*
 * Finds the name of the camera shown on a live screen through the screen table and the slot table,
 * and gives an empty string whenever a step fails.
 */
#include "video/network/ScreenCaption.h"

#include "video/network/CamSlotTable.h"
#include "video/screens/ScreenState.h"

std::string LiveScreenCaption(int screen) {
    if (screen < 0 || screen >= kLiveScreenCount || !g_CamSlot.Exists()) return {};
    const ScreenState& s = g_ViewSlot[static_cast<std::size_t>(screen)];
    if (s.freeMark.load() != ScreenState::kInUse) return {};
    const int slot = s.slotIndex.load();
    return CCamSlotTable::IsIndex(slot) ? (*g_CamSlot)[slot].Name() : std::string();
}
