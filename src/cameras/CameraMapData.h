#pragma once
// The map data store: mapdata.dat, version 1.00.

#include "cameras/DataStore.h"
#include "cameras/MapData.h"
#include "platform/Global.h"

class CCameraMapData : public CDataStore<CMapData> {
public:
    static const DataFileKind kFile;

    // GetData appends to the caller's array.
    CCameraMapData();

    // Loads mapdata.dat the first time it is called for this store object and gives
    // that load's result every time, so that the map bar and the map view, which both
    // list what the file holds, read it (and report a damaged file) once.
    int LoadOnce();

private:
    int m_loaded = -1;  // the result of the load, -1 before it
};

extern Global<CCameraMapData> theCameraMapData;
