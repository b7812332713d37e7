#pragma once
// The deleted-camera list: delcamera.dat, a fixed header without version.

#include "cameras/DataStore.h"
#include "cameras/DelCamera.h"
#include "platform/Global.h"

class CDeleteCamera : public CDataStore<CDelCamera> {
public:
    static const DataFileKind kFile;

    // GetData appends to the caller's array.
    CDeleteCamera();
};

extern Global<CDeleteCamera> theDeleteCamera;
