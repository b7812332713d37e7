/*
 * Both selections start at the first screen, index 0.
 */
#include "video/screens/ScreenSelection.h"

std::atomic<int> g_nSelectedLiveScreen{0};
std::atomic<int> g_nSelectedPlayScreen{0};
