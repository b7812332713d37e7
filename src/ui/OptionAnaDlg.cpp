/*
 * Builds the analog and USB defaults page, fills it from g_Settings and hands the typed values
 * back for saving. OnInitDialog loads the controls and checks the stored mode's radio, then
 * OnRecordRadio enables only the controls that mode uses. SaveSettings gathers every control into
 * an OptionAnaInput for SaveOptionAna, and ControlOf maps a field that was refused back to its
 * control.
 */
#include "ui/OptionAnaDlg.h"

#include "app/Settings.h"
#include "ui/DialogControls.h"
#include "ui/QtText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

COptionAnaDlg::COptionAnaDlg(QWidget* parent) : COptionPage(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* display = new QGridLayout;
    m_frameRate = NewNumberEdit(this);
    display->addWidget(new QLabel(QU8("表示フレームレート"), this), 0, 0);
    display->addWidget(m_frameRate, 0, 1);
    display->addWidget(new QLabel(QStringLiteral("fps"), this), 0, 2);
    display->setColumnStretch(3, 1);
    layout->addLayout(display);

    auto* recording = new QGroupBox(QU8("録画設定"), this);
    auto* rg = new QGridLayout(recording);
    NewRecordModeRadios(recording, m_radios, [this] { OnRecordRadio(); });
    auto* radioRow = new QHBoxLayout;
    for (QRadioButton* r : m_radios) radioRow->addWidget(r);
    rg->addLayout(radioRow, 0, 0, 1, 3);
    m_recordRate = NewNumberEdit(recording);
    m_pre = NewNumberEdit(recording);
    m_post = NewNumberEdit(recording);
    m_sensitivity = NewNumberEdit(recording);
    m_quality = NewNumberEdit(recording);
    m_date = new QCheckBox(QU8("録画画像に日時を表示する"), recording);
    // Each row puts a label, its edit and a unit label in columns 0 to 2; column 3 takes the spare
    // width.
    const struct {
        const char* label;
        QLineEdit* edit;
        const char* unit;
    } rows[] = {{"録画フレームレート", m_recordRate, "fps"},
                {"動体検知時の保存開始時間", m_pre, "秒前から"},
                {"動体検知時の保存終了時間", m_post, "秒後まで"},
                {"感度", m_sensitivity, "%"}};
    // Row 0 holds the radios, so the rows start at 1; after the loop r is 5, giving the date check
    // row 5 and the quality row 6.
    int r = 1;
    for (const auto& row : rows) {
        rg->addWidget(new QLabel(QU8(row.label), recording), r, 0);
        rg->addWidget(row.edit, r, 1);
        rg->addWidget(new QLabel(QU8(row.unit), recording), r++, 2);
    }
    rg->addWidget(m_date, r++, 0, 1, 3);
    rg->addWidget(new QLabel(QU8("保存画像の画質"), recording), r, 0);
    rg->addWidget(m_quality, r, 1);
    rg->addWidget(new QLabel(QStringLiteral("%"), recording), r, 2);
    rg->setColumnStretch(3, 1);
    layout->addWidget(recording);
    layout->addStretch();
}

void COptionAnaDlg::OnInitDialog() {
    const SettingsState& s = g_Settings;
    m_frameRate->setText(QStr(OptionNumberText(s.AFRAMERATE)));
    m_recordRate->setText(QStr(OptionNumberText(s.MFS)));
    m_pre->setText(QStr(OptionNumberText(s.MBEFORESEC)));
    m_post->setText(QStr(OptionNumberText(s.MAFTERSEC)));
    m_sensitivity->setText(QStr(OptionNumberText(s.SENS)));
    m_quality->setText(QStr(OptionNumberText(s.JPEGQUA)));
    m_date->setChecked(s.INTIME != 0);
    // A stored mode outside 0 to 2 checks no radio here; the direct OnRecordRadio call sets the
    // enabled states whether or not a radio changed.
    if (s.ARECMODE >= 0 && s.ARECMODE <= 2) m_radios[s.ARECMODE]->setChecked(true);
    OnRecordRadio();
}

void COptionAnaDlg::OnRecordRadio() {
    const int mode = CheckedMode(m_radios);
    // Modes 1 and 2 record, so they enable the record rate, the date strip and the quality; only
    // mode 2 also enables the motion seconds and sensitivity. E.g. mode 1 enables three controls
    // and disables three, while the display rate stays enabled in every mode.
    const bool recording = mode == 1 || mode == 2;
    for (QWidget* w : std::initializer_list<QWidget*>{m_recordRate, m_date, m_quality}) w->setEnabled(recording);
    for (QLineEdit* e : {m_pre, m_post, m_sensitivity}) e->setEnabled(mode == 2);
}

std::optional<OptionRefusal> COptionAnaDlg::SaveSettings() {
    OptionAnaInput in;
    in.frameRate = Typed(m_frameRate);
    in.recordRadio = CheckedMode(m_radios);
    in.recordRate = Typed(m_recordRate);
    in.preSeconds = Typed(m_pre);
    in.postSeconds = Typed(m_post);
    in.sensitivity = Typed(m_sensitivity);
    in.dateOnPictures = m_date->isChecked();
    in.quality = Typed(m_quality);
    // Nothing is checked here; the typed values go to SaveOptionAna together with g_Settings, and
    // its refusal, if any, is returned unchanged.
    return SaveOptionAna(in, g_Settings);
}

QWidget* COptionAnaDlg::ControlOf(OptionField field) const {
    switch (field) {
        case OptionField::AnalogFrameRate: return m_frameRate;
        case OptionField::AnalogRecordRate: return m_recordRate;
        case OptionField::AnalogPreSeconds: return m_pre;
        case OptionField::AnalogPostSeconds: return m_post;
        case OptionField::AnalogSensitivity: return m_sensitivity;
        case OptionField::JpegQuality: return m_quality;
        // Any field that is not on this page gives nullptr.
        default: return nullptr;
    }
}
