#pragma once
// A camera model: its name and the request paths of its Motion-JPEG stream and of its
// pan, tilt, zoom and home moves, as kept in cgi.dat. An empty command path means the
// model has no such move.

#include "platform/Archive.h"

#include <string>
#include <vector>

class CCgi {
public:
    virtual ~CCgi() = default;

    // The 13 strings in field order.
    void Serialize(CArchive& ar);

    bool operator==(const CCgi&) const = default;

    std::string name;
    std::string streamPath;
    std::string upPath;
    std::string downPath;
    std::string leftPath;
    std::string rightPath;
    std::string upSmallPath;
    std::string downSmallPath;
    std::string leftSmallPath;
    std::string rightSmallPath;
    std::string homePath;
    std::string zoomInPath;
    std::string zoomOutPath;

    // The 25 built-in models, index 0 first.
    static std::vector<CCgi> BuiltinModels();
};
