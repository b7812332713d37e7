/*
 * Defines the map data store: mapdata.dat's kind (minor 0, so its header ends in 1.00), its global
 * instance, and a load that runs only once per object.
 */
#include "cameras/CameraMapData.h"

const DataFileKind CCameraMapData::kFile = {"CCameraMapData", "mapdata.dat", "Vesk Soft - Sightwarden Camera Map Data v", 0,
                                            "mapdata_", ExistingBackup::Stays};

Global<CCameraMapData> theCameraMapData("theCameraMapData");

CCameraMapData::CCameraMapData() : CDataStore(kFile, GetDataMode::Append) {}

int CCameraMapData::LoadOnce() {
    // The first call's result replaces -1, so later calls return it without reading the file
    // again.
    if (m_loaded < 0) m_loaded = SerializeFile(false);
    return m_loaded;
}
