#pragma once
// One queued event mail, as kept in maildata.dat.

#include "platform/Archive.h"

#include <string>

class CMailData {
public:
    virtual ~CMailData() = default;

    // body, picture path, picture name, camera type, camera name.
    void Serialize(CArchive& ar);

    bool operator==(const CMailData&) const = default;

    std::string body;         // keywords already expanded
    std::string picturePath;  // full path of the picture to attach (CP932); empty: none
    std::string pictureName;  // the attachment's file name
    int cameraType = 0;       // 0 network, 1 analog
    std::string cameraName;
};
