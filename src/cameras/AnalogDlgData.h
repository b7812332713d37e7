#pragma once
// The public fields of the analog camera dialog: what the analog camera bar puts in
// from a camera record before the dialog runs and takes back after OK.

#include "app/ScheduleBlock.h"

#include <string>

class CCamera;

struct AnalogDlgData {
    static constexpr std::size_t kMaxName = 36;
    static constexpr int kScreenChoices = 16;  // screen 0 = AUTO, then 1..16
    static constexpr int kResolutions = 3;     // 0 640 x 480, 1 320 x 240, 2 160 x 120

    std::string name;
    std::string deviceName;  // shown only
    int deviceNumber = 0;    // the record's input number, shown only
    std::string homeDir;
    std::string mirrorDir;
    int displayRate = 0;
    int recordRate = 0;
    int preSeconds = 0;
    int postSeconds = 0;
    int sensitivity = 0;
    int screen = 0;      // 0 AUTO, 1..16
    int recordMode = 0;  // 0 none, 1 continuous, 2 on motion
    int resolution = 0;
    ScheduleBlock schedule;
    int eventAction = 0;

    bool operator==(const AnalogDlgData&) const = default;

    static AnalogDlgData FromCamera(const CCamera& camera);
    // The record takes the dialog's fields; its device and input stay.
    void ApplyTo(CCamera& camera) const;
};
