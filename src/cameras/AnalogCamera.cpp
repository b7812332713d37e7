/*
 * Ties the analog camera registry to its data file kind, appends loaded records to the caller's
 * array, and mends each loaded camera name that cannot name recording files, with a log line.
 */
#include "cameras/AnalogCamera.h"

#include "cameras/CameraName.h"

const DataFileKind CAnalogCamera::kFile = {"CAnalogCamera", "acamera.dat", "Vesk Soft - Sightwarden Analog Camera User v", 1,
                                           "acamera_", ExistingBackup::Stays};

Global<CAnalogCamera> theAnalogCamera("theAnalogCamera");

CAnalogCamera::CAnalogCamera() : CDataStore(kFile, GetDataMode::Append) {}

void CAnalogCamera::Loaded(CCamera& record) {
    if (std::optional<std::string> line = MendStoredCameraName(record.name)) Log(*line);
}
