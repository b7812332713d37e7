#pragma once
// Dispatches every event waiting for the user-interface thread, then returns.

void PumpMessages();
