#pragma once
// A registered network camera, as kept in ncamera.dat.

#include "app/ScheduleBlock.h"
#include "platform/Archive.h"

#include <string>

class CNCamera {
public:
    CNCamera() = default;
    CNCamera(const CNCamera&) = default;
    CNCamera(CNCamera&&) = default;
    // Copies every stored field and leaves this record's recordedFrames alone.
    CNCamera& operator=(const CNCamera& other);
    CNCamera& operator=(CNCamera&&) = default;
    virtual ~CNCamera() = default;

    // Fields 1 to 27 always; flip from version 1.01 and eventAction from 1.02 on
    // loading, both on storing. Loading sets reserved2 and reserved3 to 1. The password
    // is stored protected; a clear one from an older file is read as it is. Storing
    // raises ArchiveError when the password cannot be protected.
    void Serialize(CArchive& ar);

    bool operator==(const CNCamera&) const = default;

    std::string name;     // 1 to 36 bytes, unique among all cameras
    std::string address;  // IPv4 address in dotted text
    int number = 0;
    int port = 0;
    int displayRate = 0;
    int status = 0;  // poll status bits; bit 4 carries no meaning
    int notify = 0;  // change marks and the last reported link and service states
    std::string user;
    std::string password;  // in the clear in memory
    int reserved1 = 0;
    std::string homeDir;
    std::string mirrorDir;
    int reserved2 = 1;
    int reserved3 = 1;
    int reserved4 = 0;
    int reserved5 = 0;
    int reserved6 = 0;
    int model = 0;   // index into the camera-model table; check before use
    int screen = 0;  // fixed screen 1 to 16, 0 automatic; check before use
    int recordRate = 0;
    int recordMode = 0;  // 0 none, 1 continuous, 2 motion
    int preSeconds = 0;
    int postSeconds = 0;
    int sensitivity = 0;
    ScheduleBlock schedule;  // enabled and count are the stored scheduleOn and scheduleCount
    int flip = 0;
    int eventAction = 0;

    // Not stored: frames recorded in the current hour.
    int recordedFrames = 0;

private:
    // A stored protected password that could not be opened (another key): written back
    // unchanged while password stays empty, so that it is not lost.
    std::string m_unopenedPassword;
};
