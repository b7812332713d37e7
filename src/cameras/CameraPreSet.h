#pragma once
// The preset store: preset.dat, version 1.01.

#include "cameras/DataStore.h"
#include "cameras/PreSet.h"
#include "platform/Global.h"

#include <string_view>
#include <utility>

class CCameraPreSet : public CDataStore<CPreSet> {
public:
    static const DataFileKind kFile;

    // GetData appends to the caller's array.
    CCameraPreSet();

    // The first record whose name equals the camera name ignoring case, copied into
    // out: 1; none: 0 and out untouched.
    int GetPreSet(std::string_view cameraName, CPreSet& out) const { return FindByName(cameraName, out); }
    // The first record whose name satisfies matches(const std::string&), likewise.
    template <class Match>
    int GetPreSetWhere(Match matches, CPreSet& out) const {
        return FindFirst(std::move(matches), out);
    }
};

extern Global<CCameraPreSet> theCameraPreSet;
