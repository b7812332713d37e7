/*
 * Builds the network-camera defaults page: a display-rate row, record-mode radios and four
 * labelled number rows, with no date strip or quality. OnInitDialog loads them from g_Settings and
 * lets OnRecordRadio set which are enabled; SaveSettings passes the typed values to SaveOptionNet,
 * and ControlOf maps a refused field to its control.
 */
#include "ui/OptionNetDlg.h"

#include "app/Settings.h"
#include "ui/DialogControls.h"
#include "ui/QtText.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

COptionNetDlg::COptionNetDlg(QWidget* parent) : COptionPage(parent) {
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
    // Labels and units go in columns 0 and 2 around each edit, and column 3 takes the spare width;
    // the four rows land at grid rows 1 to 4, below the radios in row 0.
    const struct {
        const char* label;
        QLineEdit* edit;
        const char* unit;
    } rows[] = {{"録画フレームレート", m_recordRate, "fps"},
                {"動体検知時の保存開始時間", m_pre, "秒前から"},
                {"動体検知時の保存終了時間", m_post, "秒後まで"},
                {"感度", m_sensitivity, "%"}};
    int r = 1;
    for (const auto& row : rows) {
        rg->addWidget(new QLabel(QU8(row.label), recording), r, 0);
        rg->addWidget(row.edit, r, 1);
        rg->addWidget(new QLabel(QU8(row.unit), recording), r++, 2);
    }
    rg->setColumnStretch(3, 1);
    layout->addWidget(recording);
    layout->addStretch();
}

void COptionNetDlg::OnInitDialog() {
    const SettingsState& s = g_Settings;
    m_frameRate->setText(QStr(OptionNumberText(s.FRAMERATE)));
    m_recordRate->setText(QStr(OptionNumberText(s.RDFPS)));
    m_pre->setText(QStr(OptionNumberText(s.N_MBSEC)));
    m_post->setText(QStr(OptionNumberText(s.N_MASEC)));
    m_sensitivity->setText(QStr(OptionNumberText(s.N_MSENSPER)));
    // A mode outside 0 to 2 checks no radio here; the direct OnRecordRadio call sets the enabled
    // states either way.
    if (s.RECMODE >= 0 && s.RECMODE <= 2) m_radios[s.RECMODE]->setChecked(true);
    OnRecordRadio();
}

void COptionNetDlg::OnRecordRadio() {
    const int mode = CheckedMode(m_radios);
    // Modes 1 and 2 record at a rate, and only mode 2 uses the motion seconds and sensitivity;
    // mode 0 disables all four edits and leaves only the display rate enabled.
    m_recordRate->setEnabled(mode == 1 || mode == 2);
    for (QLineEdit* e : {m_pre, m_post, m_sensitivity}) e->setEnabled(mode == 2);
}

std::optional<OptionRefusal> COptionNetDlg::SaveSettings() {
    OptionNetInput in;
    in.frameRate = Typed(m_frameRate);
    in.recordRadio = CheckedMode(m_radios);
    in.recordRate = Typed(m_recordRate);
    in.preSeconds = Typed(m_pre);
    in.postSeconds = Typed(m_post);
    in.sensitivity = Typed(m_sensitivity);
    // The values go to SaveOptionNet unchecked, and its refusal, if any, is returned as it is.
    return SaveOptionNet(in, g_Settings);
}

QWidget* COptionNetDlg::ControlOf(OptionField field) const {
    switch (field) {
        case OptionField::FrameRate: return m_frameRate;
        case OptionField::RecordRate: return m_recordRate;
        case OptionField::PreSeconds: return m_pre;
        case OptionField::PostSeconds: return m_post;
        case OptionField::Sensitivity: return m_sensitivity;
        // Any field that is not on this page gives nullptr.
        default: return nullptr;
    }
}
