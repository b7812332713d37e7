#pragma once
// The analog camera registry: acamera.dat, version 1.01.

#include "cameras/Camera.h"
#include "cameras/DataStore.h"
#include "platform/Global.h"

#include <string_view>

class CAnalogCamera : public CDataStore<CCamera> {
public:
    static const DataFileKind kFile;

    // GetData appends to the caller's array.
    CAnalogCamera();

    // The first camera whose name equals name ignoring case, copied into out: 1;
    // none: 0 and out untouched.
    int GetCamera(std::string_view name, CCamera& out) const { return FindByName(name, out); }

protected:
    // A name that cannot name the camera's recording files is mended, with a log line.
    void Loaded(CCamera& record) override;
};

extern Global<CAnalogCamera> theAnalogCamera;
