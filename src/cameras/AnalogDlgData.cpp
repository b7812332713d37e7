/*
 * Copies fields between a camera record and the analog dialog's fields. FromCamera also copies the
 * device name and input number for display. ApplyTo writes back the rest and leaves device, input,
 * number and recordedFrames as the record had them.
 */
#include "cameras/AnalogDlgData.h"

#include "cameras/Camera.h"

AnalogDlgData AnalogDlgData::FromCamera(const CCamera& c) {
    AnalogDlgData d;
    d.name = c.name;
    d.deviceName = c.device;
    d.deviceNumber = c.input;
    d.homeDir = c.homeDir;
    d.mirrorDir = c.mirrorDir;
    d.displayRate = c.displayRate;
    d.recordRate = c.recordRate;
    d.preSeconds = c.preSeconds;
    d.postSeconds = c.postSeconds;
    d.sensitivity = c.sensitivity;
    d.screen = c.screen;
    d.recordMode = c.recordMode;
    d.resolution = c.resolution;
    d.schedule = c.schedule;
    d.eventAction = c.eventAction;
    return d;
}

// Nothing here writes device, input or number, so they stay as loaded.
void AnalogDlgData::ApplyTo(CCamera& c) const {
    c.name = name;
    c.homeDir = homeDir;
    c.mirrorDir = mirrorDir;
    c.displayRate = displayRate;
    c.recordRate = recordRate;
    c.preSeconds = preSeconds;
    c.postSeconds = postSeconds;
    c.sensitivity = sensitivity;
    c.screen = screen;
    c.recordMode = recordMode;
    c.resolution = resolution;
    c.schedule = schedule;
    c.eventAction = eventAction;
}
