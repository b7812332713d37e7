#pragma once
// A deleted camera, as kept in delcamera.dat.

#include "platform/Archive.h"

#include <string>

class CDelCamera {
public:
    virtual ~CDelCamera() = default;

    // kind, number, name, address.
    void Serialize(CArchive& ar);

    bool operator==(const CDelCamera&) const = default;

    int kind = 0;  // 0 network camera, 1 analog or USB camera
    int number = 0;
    std::string name;
    std::string address;
};
