/*
 * Adds a date check and a picture-quality edit to the shared camera page, both placed as recording
 * rows so they follow the record-mode enabling. OnInitDialog fills every control from g_Settings.
 * SaveSettings reads them into OptionAnaInput and leaves checking and storing to SaveOptionAna.
 */
#include "app/widgets/OptionAnaDlg.h"

#include "app/Settings.h"
#include "app/widgets/DialogControls.h"
#include "app/widgets/QtText.h"

#include <QCheckBox>
#include <QLabel>

COptionAnaDlg::COptionAnaDlg(QWidget* parent) : COptionCameraPage(parent) {
    m_date = new QCheckBox(QU8("録画画像に日時を表示する"), this);
    m_quality = NewNumberEdit(this);
    AddRecordingRow(m_date, nullptr, nullptr);
    AddRecordingRow(new QLabel(QU8("保存画像の画質"), this), m_quality, new QLabel(QStringLiteral("%"), this));
}

void COptionAnaDlg::OnInitDialog() {
    const SettingsState& s = g_Settings;
    m_quality->setText(QStr(OptionNumberText(s.JPEGQUA)));
    m_date->setChecked(s.INTIME != 0);
    ShowValues(s.AFRAMERATE, s.ARECMODE, s.MFS, s.MBEFORESEC, s.MAFTERSEC, s.SENS);
}

std::optional<OptionRefusal> COptionAnaDlg::SaveSettings() {
    OptionAnaInput in;
    ReadValues(in);
    in.dateOnPictures = m_date->isChecked();
    in.quality = Typed(m_quality);
    return SaveOptionAna(in, g_Settings);
}

// JPEG quality is this page's own field; every other field maps by its offset from AnalogFrameRate
// onto the five shared edits.
QWidget* COptionAnaDlg::ControlOf(OptionField field) const {
    if (field == OptionField::JpegQuality) return m_quality;
    return SharedControlOf(OptionField::AnalogFrameRate, field);
}
