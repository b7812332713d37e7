#pragma once
// 1 from program load until the start-up picture's third tick, then 0. The camera bars'
// one-second timers do nothing while it is 1. User-interface thread only.

extern int g_bInitDlgShowing;
