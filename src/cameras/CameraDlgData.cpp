/*
 * Copies fields between a network camera record and the network dialog's fields, one by one in
 * both directions. Record fields the dialog lacks, such as number, keep their values on ApplyTo.
 */
#include "cameras/CameraDlgData.h"

#include "cameras/NCamera.h"

CameraDlgData CameraDlgData::FromCamera(const CNCamera& c) {
    CameraDlgData d;
    d.name = c.name;
    d.address = c.address;
    d.user = c.user;
    d.password = c.password;
    d.port = c.port;
    d.displayRate = c.displayRate;
    d.homeDir = c.homeDir;
    d.mirrorDir = c.mirrorDir;
    d.model = c.model;
    d.screen = c.screen;
    d.recordRate = c.recordRate;
    d.recordMode = c.recordMode;
    d.preSeconds = c.preSeconds;
    d.postSeconds = c.postSeconds;
    d.sensitivity = c.sensitivity;
    d.schedule = c.schedule;
    d.eventAction = c.eventAction;
    d.flip = c.flip;
    return d;
}

// A field added to CameraDlgData needs a line here and in FromCamera; otherwise the dialog drops
// its edits or shows a default.
void CameraDlgData::ApplyTo(CNCamera& c) const {
    c.name = name;
    c.address = address;
    c.user = user;
    c.password = password;
    c.port = port;
    c.displayRate = displayRate;
    c.homeDir = homeDir;
    c.mirrorDir = mirrorDir;
    c.model = model;
    c.screen = screen;
    c.recordRate = recordRate;
    c.recordMode = recordMode;
    c.preSeconds = preSeconds;
    c.postSeconds = postSeconds;
    c.sensitivity = sensitivity;
    c.schedule = schedule;
    c.eventAction = eventAction;
    c.flip = flip;
}
