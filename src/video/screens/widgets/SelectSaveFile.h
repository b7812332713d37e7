#pragma once
// The save-as dialog for a picture file.

#include <string>

// kind 1: a JPEG file ("Jpeg Files(*.jpg)", extension jpg added when missing). 0 with
// the chosen path (CP932, at most 512 bytes); 1 when cancelled, when the path does not
// fit or cannot be written in CP932, and for any other kind.
int SelectSaveFile(std::string& path, int kind);
