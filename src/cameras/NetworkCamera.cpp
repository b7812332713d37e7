#include "cameras/NetworkCamera.h"

const DataFileKind CNetworkCamera::kFile = {"CNetworkCamera", "ncamera.dat", "Vesk Soft - Sightwarden Network Camera v", 2,
                                            "ncamera_", ExistingBackup::IsReplaced};

Global<CNetworkCamera> theNetworkCamera("theNetworkCamera");

CNetworkCamera::CNetworkCamera() : CDataStore(kFile, GetDataMode::Replace) {}
