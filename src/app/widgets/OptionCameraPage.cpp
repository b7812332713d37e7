/*
 * Builds the part shared by the camera option pages: a display frame-rate edit, then a recording
 * group holding three mode radios and a grid of labelled number edits that subclasses extend with
 * AddRecordingRow. ShowValues fills the edits and the mode, and ReadValues copies them back. Each
 * mode change reruns OnRecordRadio, which enables the recording controls for modes 1 and 2 and the
 * pre, post and sensitivity edits for mode 2 only.
 */
#include "app/widgets/OptionCameraPage.h"

#include "app/OptionDlgCheck.h"
#include "app/widgets/DialogControls.h"
#include "app/widgets/QtText.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

COptionCameraPage::COptionCameraPage(QWidget* parent) : COptionPage(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* display = new QHBoxLayout;
    m_frameRate = NewNumberEdit(this);
    display->addWidget(new QLabel(QU8("表示フレームレート"), this));
    display->addWidget(m_frameRate);
    display->addWidget(new QLabel(QStringLiteral("fps"), this));
    display->addStretch();
    layout->addLayout(display);

    auto* recording = new QGroupBox(QU8("録画設定"), this);
    m_grid = new QGridLayout(recording);
    const char* const modes[3] = {"録画しない", "常時録画", "動体検知録画"};
    auto* group = new QButtonGroup(this);
    auto* radioRow = new QHBoxLayout;
    // Button id i equals the mode index 0 to 2 that ShowValues and Mode use.
    for (int i = 0; i < 3; ++i) {
        m_radios[i] = new QRadioButton(QU8(modes[i]), recording);
        group->addButton(m_radios[i], i);
        radioRow->addWidget(m_radios[i]);
        // Only the radio turning on reacts, so one switch causes one update rather than two.
        connect(m_radios[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on) OnRecordRadio();
        });
    }
    // The radios take row 0 across three columns; m_nextRow then counts down the four fixed rows
    // (1 to 4), so AddRecordingRow starts appending at row 5.
    m_grid->addLayout(radioRow, m_nextRow++, 0, 1, 3);
    m_recordRate = NewNumberEdit(recording);
    m_pre = NewNumberEdit(recording);
    m_post = NewNumberEdit(recording);
    m_sensitivity = NewNumberEdit(recording);
    const struct {
        const char* label;
        QLineEdit* edit;
        const char* unit;
    } rows[] = {{"録画フレームレート", m_recordRate, "fps"},
                {"動体検知時の保存開始時間", m_pre, "秒前から"},
                {"動体検知時の保存終了時間", m_post, "秒後まで"},
                {"感度", m_sensitivity, "%"}};
    for (const auto& row : rows) {
        m_grid->addWidget(new QLabel(QU8(row.label), recording), m_nextRow, 0);
        m_grid->addWidget(row.edit, m_nextRow, 1);
        m_grid->addWidget(new QLabel(QU8(row.unit), recording), m_nextRow++, 2);
    }
    // Column 3 takes the spare width, so the label, edit and unit columns stay compact.
    m_grid->setColumnStretch(3, 1);
    // Only the record rate joins m_recordingControls; OnRecordRadio handles pre, post and
    // sensitivity on their own.
    m_recordingControls.push_back(m_recordRate);
    layout->addWidget(recording);
    layout->addStretch();
}

void COptionCameraPage::AddRecordingRow(QWidget* label, QWidget* control, QWidget* unit) {
    // Without a control, the label spans all three columns, as the date check row does.
    if (label) m_grid->addWidget(label, m_nextRow, 0, 1, control ? 1 : 3);
    if (control) m_grid->addWidget(control, m_nextRow, 1);
    if (unit) m_grid->addWidget(unit, m_nextRow, 2);
    ++m_nextRow;
    // A widget in the label or control slot that is not a QLabel follows the record mode; units
    // never do.
    for (QWidget* w : {label, control})
        if (w && !qobject_cast<QLabel*>(w)) m_recordingControls.push_back(w);
}

void COptionCameraPage::ShowValues(int frameRate, int mode, int recordRate, int preSeconds, int postSeconds,
                                   int sensitivity) {
    m_frameRate->setText(QStr(OptionNumberText(frameRate)));
    m_recordRate->setText(QStr(OptionNumberText(recordRate)));
    m_pre->setText(QStr(OptionNumberText(preSeconds)));
    m_post->setText(QStr(OptionNumberText(postSeconds)));
    m_sensitivity->setText(QStr(OptionNumberText(sensitivity)));
    // An out-of-range mode leaves the radios as they were. The explicit call still brings the
    // enabling up to date, including when the radio was already checked and emitted no toggled.
    if (mode >= 0 && mode <= 2) m_radios[mode]->setChecked(true);
    OnRecordRadio();
}

void COptionCameraPage::ReadValues(OptionCameraInput& in) const {
    in.frameRate = Typed(m_frameRate);
    in.recordRadio = Mode();
    in.recordRate = Typed(m_recordRate);
    in.preSeconds = Typed(m_pre);
    in.postSeconds = Typed(m_post);
    in.sensitivity = Typed(m_sensitivity);
}

QWidget* COptionCameraPage::SharedControlOf(OptionField first, OptionField field) const {
    QLineEdit* const controls[5] = {m_frameRate, m_recordRate, m_pre, m_post, m_sensitivity};
    // field must be one of the five enum values starting at first, in the order frame rate, record
    // rate, pre, post, sensitivity; for example first + 3 gives m_post, and anything outside the
    // range gives nullptr.
    const int i = static_cast<int>(field) - static_cast<int>(first);
    return i >= 0 && i < 5 ? controls[i] : nullptr;
}

int COptionCameraPage::Mode() const {
    for (int i = 0; i < 3; ++i)
        if (m_radios[i]->isChecked()) return i;
    // Returns -1 when no radio is checked, as before ShowValues sets one; OnRecordRadio then
    // disables every recording control.
    return -1;
}

void COptionCameraPage::OnRecordRadio() {
    const int mode = Mode();
    // The second loop runs after the first: mode 1 enables the record rate and the added rows,
    // then disables pre, post and sensitivity again.
    for (QWidget* w : m_recordingControls) w->setEnabled(mode == 1 || mode == 2);
    for (QLineEdit* e : {m_pre, m_post, m_sensitivity}) e->setEnabled(mode == 2);
}
