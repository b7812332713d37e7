#pragma once
// Visual styles need no switching off on this platform: always 1, as on every system
// other than the two old ones that had to.

int DisableXPTheme();
