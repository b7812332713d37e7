/*
 * Returns 1 unconditionally; nothing is switched off here.
 */
#include "app/DisableXPTheme.h"

int DisableXPTheme() { return 1; }
