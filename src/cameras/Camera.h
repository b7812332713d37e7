#pragma once
// A registered analog or USB camera, as kept in acamera.dat.

#include "app/ScheduleBlock.h"
#include "platform/Archive.h"

#include <string>

class CCamera {
public:
    CCamera() = default;
    CCamera(const CCamera&) = default;
    CCamera(CCamera&&) = default;
    // Copies every stored field and leaves this record's recordedFrames alone.
    CCamera& operator=(const CCamera& other);
    CCamera& operator=(CCamera&&) = default;
    virtual ~CCamera() = default;

    // Fields 1 to 19 always; eventAction on storing, and on loading from version 1.01.
    void Serialize(CArchive& ar);

    bool operator==(const CCamera&) const = default;

    std::string name;    // unique among all cameras
    std::string device;  // capture device name
    int number = 0;
    int input = 0;
    int recordMode = 0;  // 0 none, 1 continuous, 2 motion
    int displayRate = 0;
    int recordRate = 0;
    int preSeconds = 0;
    int postSeconds = 0;
    int sensitivity = 0;
    int reserved1 = 0;
    int reserved2 = 0;
    std::string homeDir;
    std::string mirrorDir;
    int screen = 0;      // fixed screen 1 to 16, 0 automatic; check before use
    int resolution = 0;  // 0 640x480, 1 320x240, 2 160x120; check before use
    ScheduleBlock schedule;  // enabled and count are the stored scheduleOn and scheduleCount
    int eventAction = 0;

    // Not stored: frames recorded in the current hour.
    int recordedFrames = 0;
};
