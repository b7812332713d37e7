/*
 * Resets the camera stores for a test by deleting their data files under the test home and then
 * creating each store anew, and later destroys stores in the reverse of their creation order.
 */
#include "support/CameraStores.h"

#include "cameras/AnalogCamera.h"
#include "cameras/CameraPreSet.h"
#include "cameras/CgiList.h"
#include "cameras/DeleteCamera.h"
#include "cameras/NetworkCamera.h"
#include "support/TestEnvironment.h"

#include <filesystem>

namespace testenv {

void FreshCameraStores() {
    // Removing the files first makes each Create load nothing, and a file that does not exist is
    // not an error here.
    for (const char* file : {"ncamera.dat", "cgi.dat", "preset.dat", "delcamera.dat", "acamera.dat"})
        std::filesystem::remove(Home() + "/" + file);
    theNetworkCamera.Create();
    theAnalogCamera.Create();
    theCgiList.Create();
    theCameraPreSet.Create();
    theDeleteCamera.Create();
}

void DropCameraStores() {
    theDeleteCamera.Destroy();
    theCameraPreSet.Destroy();
    theCgiList.Destroy();
    theNetworkCamera.Destroy();
}

}  // namespace testenv
