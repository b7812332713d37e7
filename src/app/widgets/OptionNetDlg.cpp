/*
 * Fills the shared camera controls from the network camera defaults in g_Settings and hands what
 * they hold to SaveOptionNet. A refused field maps to the shared controls, counted from the frame
 * rate.
 */
#include "app/widgets/OptionNetDlg.h"

#include "app/Settings.h"

COptionNetDlg::COptionNetDlg(QWidget* parent) : COptionCameraPage(parent) {}

void COptionNetDlg::OnInitDialog() {
    const SettingsState& s = g_Settings;
    ShowValues(s.FRAMERATE, s.RECMODE, s.RDFPS, s.N_MBSEC, s.N_MASEC, s.N_MSENSPER);
}

std::optional<OptionRefusal> COptionNetDlg::SaveSettings() {
    OptionNetInput in;
    ReadValues(in);
    return SaveOptionNet(in, g_Settings);
}

QWidget* COptionNetDlg::ControlOf(OptionField field) const {
    return SharedControlOf(OptionField::FrameRate, field);
}
