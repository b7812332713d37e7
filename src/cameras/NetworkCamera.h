#pragma once
// The network camera registry: ncamera.dat, version 1.02.

#include "cameras/DataStore.h"
#include "cameras/NCamera.h"
#include "platform/Global.h"

class CNetworkCamera : public CDataStore<CNCamera> {
public:
    static const DataFileKind kFile;

    // GetData empties the caller's array first.
    CNetworkCamera();
};

extern Global<CNetworkCamera> theNetworkCamera;
