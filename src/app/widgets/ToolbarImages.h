#pragma once
// The station's own toolbar and tab images, drawn at run time.

#include <QIcon>

namespace ToolbarImages {

// Main toolbar button 0..15 (24 x 24): save, JPEG, -, 1, 4, 9, 16, 6, 10, 13 screens,
// full screen, -, control bar, event list, FTP, SNTP.
QIcon MainButton(int index);
// Camera-select toolbar button 0..15 (24 x 24): cameras 1..16.
QIcon CameraButton(int index);
// Map-icon toolbar button 0..13 (24 x 24): six network cameras, USB, analog, two hubs,
// two note PCs, two PCs.
QIcon MapIconButton(int index);

// The map of the map bar's rows (24 x 24).
QIcon MapRowIcon();

// 16 x 16 tab icons.
enum class Tab { CameraView, PlayView, MapView, Network, Analog, Playback, Ftp, Map };
QIcon TabIcon(Tab tab);

}  // namespace ToolbarImages
