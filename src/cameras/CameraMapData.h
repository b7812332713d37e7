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
};

extern Global<CCameraMapData> theCameraMapData;
