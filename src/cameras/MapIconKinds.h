#pragma once
// The device icons that the map-icon toolbar adds to a map: each command's picture in
// the program folder's img folder and its short name, the label an icon starts with.

#include <string>

struct MapIconKind {
    int command;            // 32865..32878
    const char* imageFile;  // in the img folder
    const char* shortName;  // the default label
};

inline constexpr int kMapIconKindCount = 14;
extern const MapIconKind kMapIconKinds[kMapIconKindCount];

// The kind of a toolbar command, or nullptr.
const MapIconKind* FindMapIconKind(int command);

// CP932 path of a kind's picture: the program folder, then "/img/" and the file.
std::string MapIconImagePath(const std::string& programDir, const MapIconKind& kind);
