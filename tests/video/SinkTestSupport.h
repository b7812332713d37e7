#pragma once
// What the tests of the receive loop's sink share: the settings and screen 0 they run
// with, a camera preset record with one zone over the whole picture, and the count of
// motion events.

#include "app/Settings.h"
#include "cameras/CameraPreSet.h"
#include "video/EventRecorder.h"
#include "video/screens/ScreenState.h"

#include <string>

// Four screens without paging, the state shown on the tiles, records counted, quality
// 70; screen 0 (the selected one) 320 x 240 and in use, the others reset.
inline void UseSinkTestScreens() {
    g_Settings.VIEW = 4;
    g_Settings.SCROLLVIEW = 0;
    g_Settings.EVFLAG = 1;
    g_Settings.RECLOG = 1;
    g_Settings.JPEGQUA = 70;
    PublishSettings();
    g_Settings.g_nSelectedCamera = 1;
    for (auto& s : g_ViewSlot) s.Reset();
    g_ViewSlot[0].SetPictureArea(320, 240);
    g_ViewSlot[0].freeMark = ScreenState::kInUse;
}

// The preset store with the camera's record: zone 0 over the whole 320 x 240 picture
// moves to preset `preset` with the alarm sound; run time 1 s.
inline void UseWholePictureZone(const std::string& camera, int preset) {
    theCameraPreSet.Create();
    CPreSet record;
    record.name = camera;
    record.defined[0] = record.move[0] = 1;
    record.right[0] = 319;
    record.bottom[0] = 239;
    record.preset[0] = preset;
    record.runTime = 1;
    record.sound = 1;
    theCameraPreSet->SetData({record});
}

inline int CountMotions(const EventRecorder& events) {
    int n = 0;
    for (int k : events.Kinds()) n += k == kEventMotion;
    return n;
}
