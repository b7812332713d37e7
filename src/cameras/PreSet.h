#pragma once
// A camera's motion areas with the camera presets they move to, as kept in
// preset.dat. One record per camera at most, found by the camera's name.

#include "platform/Archive.h"

#include <string>

class CPreSet {
public:
    static constexpr int kAreas = 8;
    static constexpr int kLastHour = 23;

    virtual ~CPreSet() = default;

    // The name, then each area's seven integers in turn (defined, left, top, right,
    // bottom, move, preset), then runTime, timeMode, fromHour, toHour; sound and
    // reserved on storing, and on loading from version 1.01. Hours read outside 0 to 23
    // are loaded as the nearer of the two.
    void Serialize(CArchive& ar);

    bool operator==(const CPreSet&) const = default;

    std::string name;
    // Per area; the rectangle is in pixels of a 320 x 240 picture and is not checked
    // when loaded.
    int defined[kAreas] = {};
    int left[kAreas] = {};
    int top[kAreas] = {};
    int right[kAreas] = {};
    int bottom[kAreas] = {};
    int move[kAreas] = {};
    int preset[kAreas] = {};  // camera preset 1 to 8
    int runTime = 0;          // seconds a preset move lasts
    int timeMode = 0;         // 0 always active, 1 within fromHour..toHour
    int fromHour = 0;
    int toHour = 0;
    int sound = 0;
    std::string reserved;
};
