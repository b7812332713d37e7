/*
 * Ties the network camera records to their data file. Through Loaded, each loaded name that
 * MendStoredCameraName mends is logged with the line it returns.
 */
#include "cameras/NetworkCamera.h"

#include "cameras/CameraName.h"

const DataFileKind CNetworkCamera::kFile = {"CNetworkCamera", "ncamera.dat", "Vesk Soft - Sightwarden Network Camera v", 2,
                                            "ncamera_", ExistingBackup::IsReplaced};

Global<CNetworkCamera> theNetworkCamera("theNetworkCamera");

CNetworkCamera::CNetworkCamera() : CDataStore(kFile, GetDataMode::Replace) {}

void CNetworkCamera::Loaded(CNCamera& record) {
    if (std::optional<std::string> line = MendStoredCameraName(record.name)) Log(*line);
}
