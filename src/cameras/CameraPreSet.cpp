/*
 * Defines preset.dat's kind (minor 1, so headers end in 1.01, and a differing backup is
 * overwritten) and the global store that appends.
 */
#include "cameras/CameraPreSet.h"

const DataFileKind CCameraPreSet::kFile = {"CCameraPreSet", "preset.dat", "Vesk Soft - Sightwarden Camera PreSet v", 1,
                                           "preset_", ExistingBackup::IsReplaced};

Global<CCameraPreSet> theCameraPreSet("theCameraPreSet");

CCameraPreSet::CCameraPreSet() : CDataStore(kFile, GetDataMode::Append) {}
