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

protected:
    // A name that cannot name the camera's recording files is mended, with a log line.
    void Loaded(CNCamera& record) override;
};

extern Global<CNetworkCamera> theNetworkCamera;
