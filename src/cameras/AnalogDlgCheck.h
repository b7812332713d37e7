#pragma once
// The checks that the analog camera dialog's OK runs, in their fixed order, without the
// window. They are the network camera dialog's (cameras/CameraDlgCheck.h) but for these
// rows: no address, user, password, port or model; an empty name is refused as there;
// a display rate of 0 passes; the record rate, the resolution and their texts are the
// analog dialog's own.

#include "cameras/AnalogDlgData.h"
#include "cameras/CameraDlgCheck.h"

struct AnalogDlgInput {
    // Texts in CP932; nullopt when CP932 cannot hold what was typed.
    std::optional<std::string> name, homeDir, mirrorDir;
    // Number fields as typed.
    std::string displayRate, recordRate, preSeconds, postSeconds, sensitivity;
    int resolutionSelection = 0;
    int screenSelection = 0;
    int recordRadio = -1;  // 0 none, 1 continuous, 2 motion, -1 none selected
    bool eventAction = false;
    bool scheduleCheck = false;
    std::vector<ScheduleRow> scheduleRows;
};

struct AnalogDlgCheckResult {
    bool ok = false;
    AnalogDlgData data;   // the fields after a passed OK
    DialogRefusal refusal;
};

// fields: the dialog's fields before OK; roots gives HOMED.. and MIRRORD..; ask shows a
// question with OK and Cancel and tells whether OK was chosen.
AnalogDlgCheckResult CheckAnalogDlg(const AnalogDlgInput& input, const AnalogDlgData& fields, const SettingsBlock& roots,
                                    const std::function<bool(const std::string& question)>& ask);
