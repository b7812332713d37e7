/*
 * Runs the analog camera dialog's OK checks on a copy of the caller's fields and stops at the
 * first refusal. Number texts are exchanged first, then come the name, the rates, the motion
 * fields and the directories. The copy is returned only when every check passes, so a refusal
 * leaves the caller's fields as they were.
 */
#include "cameras/AnalogDlgCheck.h"

#include "platform/TextCodec.h"

static_assert(CameraDlgData::kMaxRecordRate == 1000, "the message for a rate too high names 1000");

namespace {

// Wraps a refusal in a failed result; ok stays false and data stays default.
AnalogDlgCheckResult Refused(DialogRefusal refusal) {
    AnalogDlgCheckResult r;
    r.refusal = std::move(refusal);
    return r;
}

// Mb converts the source text into the CP932 message that the result carries.
AnalogDlgCheckResult Refused(CameraDlgField field, const char* message) { return Refused(DialogRefusal{field, Mb(message)}); }

}  // namespace

AnalogDlgCheckResult CheckAnalogDlg(const AnalogDlgInput& in, const AnalogDlgData& fields, const SettingsBlock& roots,
                                    const std::function<bool(const std::string&)>& ask) {
    AnalogDlgData d = fields;
    if (auto refused = ExchangeNumbers({
            {in.displayRate, d.displayRate, CameraDlgField::DisplayRate},
            {in.recordRate, d.recordRate, CameraDlgField::RecordRate},
            {in.preSeconds, d.preSeconds, CameraDlgField::PreSeconds},
            {in.postSeconds, d.postSeconds, CameraDlgField::PostSeconds},
            {in.sensitivity, d.sensitivity, CameraDlgField::Sensitivity},
        }))
        return Refused(*refused);

    // An empty name, which the network dialog refuses too, would record as
    // "_YYYYMMDD_HH.mjp" and match no camera.
    if (auto refused = CheckCameraName(in.name)) return Refused(*refused);
    d.name = *in.name;

    // A selection outside 0..2, such as -1, keeps the resolution the fields already had.
    if (in.resolutionSelection >= 0 && in.resolutionSelection < AnalogDlgData::kResolutions)
        d.resolution = in.resolutionSelection;
    // Unlike the network dialog, a display rate of 0 passes here; only negatives are refused.
    if (d.displayRate < 0) return Refused(CameraDlgField::DisplayRate, "表示フレームレートが不正です。(0 ～ f/s)");
    // A recordRadio of -1 keeps the earlier record mode.
    if (in.recordRadio >= 0 && in.recordRadio <= 2) d.recordMode = in.recordRadio;
    if (d.recordRate < 1) return Refused(CameraDlgField::RecordRate, "録画フレームレートが不正です。(1 fps以上)");
    if (d.recordRate > CameraDlgData::kMaxRecordRate)
        return Refused(CameraDlgField::RecordRate, "録画フレームレートが不正です。(1 ～ 1000 fps)");
    if (auto refused = CheckMotionFields(d.preSeconds, d.postSeconds, d.sensitivity)) return Refused(*refused);

    d.eventAction = in.eventAction ? 1 : 0;
    // d.name is stored above, so each directory is tested with the name that has just passed.
    if (auto refused = CheckRecordingDirectories(in.homeDir, in.mirrorDir, d.name, roots, ask)) return Refused(*refused);
    d.homeDir = *in.homeDir;
    d.mirrorDir = *in.mirrorDir;

    d.screen = in.screenSelection;
    d.schedule.enabled = in.scheduleCheck ? 1 : 0;
    StoreScheduleRows(in.scheduleRows, d.schedule);

    AnalogDlgCheckResult ok;
    ok.ok = true;
    ok.data = std::move(d);
    return ok;
}
