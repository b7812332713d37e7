#pragma once
// The camera bars' working camera lists as the rest of the station reads them on the
// user-interface thread: the camera-name test, camera numbering and the automatic
// connection. Each bar installs its list while it exists; until then a list is empty.

#include <vector>

class CNCamera;
class CCamera;

namespace BarLists {

// nullptr removes the list.
void InstallNetwork(const std::vector<CNCamera>* cameras);
void InstallAnalog(const std::vector<CCamera>* cameras);

const std::vector<CNCamera>& NetworkCameras();
const std::vector<CCamera>& AnalogCameras();

// The numbers of all registered cameras, network and analog, for GetNewCameraNo.
std::vector<int> NetworkNumbers();
std::vector<int> AnalogNumbers();

}  // namespace BarLists
