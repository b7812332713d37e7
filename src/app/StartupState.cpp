/*
 * Defines the start-up flag, which is 1 from program load.
 */
#include "app/StartupState.h"

int g_bInitDlgShowing = 1;
