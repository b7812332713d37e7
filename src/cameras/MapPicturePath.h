#pragma once
// Where the picture of a map or of a map icon is found. The stored path (CP932) is
// kept as it is; a path that names no file, such as one of an old Windows
// installation ("C:\...\img\img_hub1.jpg"), falls back to the file of the same name
// in the program folder's img folder, in the img folder beside the executable, or in
// the program folder itself, beside the data file.

#include <string>

// File-system path of the picture, or empty when none of the places holds it.
std::string ResolveMapPicture(const std::string& storedCp932, const std::string& programDir,
                              const std::string& executableDir);

// The same for the running program.
std::string ResolveMapPicture(const std::string& storedCp932);
