#pragma once
// The main frame's selected screens: the live screen whose frame rate the status bar
// shows and the playback screen that the JPEG save takes (0-based). Set on the
// user-interface thread by a click on a tile or a connect; receive threads read the
// live one to know whether to report their frame rate.

#include <atomic>

extern std::atomic<int> g_nSelectedLiveScreen;
extern std::atomic<int> g_nSelectedPlayScreen;
