#pragma once
// The public fields of the network camera dialog: what the camera bar puts in before
// the dialog runs and takes back after OK.

#include "app/ScheduleBlock.h"

#include <string>

class CNCamera;

struct CameraDlgData {
    static constexpr std::size_t kMaxName = 36;
    static constexpr std::size_t kMaxUser = 36;
    static constexpr std::size_t kMaxPassword = 36;
    static constexpr int kScreenChoices = 16;  // screen 0 = AUTO, then 1..16
    // Record rates above this are refused: the record interval (1000 / rate ms) is 0
    // from 1000 on, so a higher rate only makes the motion ring longer.
    static constexpr int kMaxRecordRate = 1000;
    static constexpr int kMaxEventSeconds = 10;  // pre-event and post-event seconds
    // The most frames a pre- or post-event time can span: the highest rate times the
    // longest time (values from files are held to it).
    static constexpr long long kMaxEventFrames = static_cast<long long>(kMaxRecordRate) * kMaxEventSeconds;

    std::string name;
    std::string address;  // dotted IPv4 text
    std::string user;
    std::string password;
    int port = 0;
    int displayRate = 0;
    std::string homeDir;
    std::string mirrorDir;
    int model = 0;   // index into the model list; -1 when none is selected
    int screen = 0;  // 0 AUTO, 1..16
    int recordRate = 0;
    int recordMode = 0;  // 0 none, 1 continuous, 2 on motion
    int preSeconds = 0;
    int postSeconds = 0;
    int sensitivity = 0;
    ScheduleBlock schedule;  // enabled, count and the six arrays
    int eventAction = 0;
    int flip = 0;

    bool operator==(const CameraDlgData&) const = default;

    // Every field from the record.
    static CameraDlgData FromCamera(const CNCamera& camera);
    // The record takes every field (number, status, notify and the reserved fields
    // are not the dialog's).
    void ApplyTo(CNCamera& camera) const;
};
