/*
 * Builds the event action dialog's controls once in the constructor. exec() fills them from the
 * stored setting of m_kind before every run. OK collects the controls into an EventActInput and
 * hands it to CheckEventActDlg together with the loaded m_data. On a refusal the dialog shows the
 * message, focuses the named control and stays open; on success it keeps the checked data in
 * m_data and accepts. Only the sound edit depends on other controls, and only on the beep and file
 * radios.
 */
#include "events/widgets/EventActDlg.h"

#include "app/HelpFile.h"
#include "app/widgets/DialogControls.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/OpenHelpFile.h"
#include "app/widgets/QtText.h"
#include "events/EventActData.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The help topic of the dialog, an anchor of the help file.
constexpr const char* kHelpTopic = "10035";

// The mail text keeps the CR LF line ends of the stored settings; the edit has LF.
QString MailShown(const std::string& stored) { return QStr(stored).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
// CR LF is first folded to LF and then every LF becomes CR LF, so line ends that already are CR LF
// are not doubled. For example, "a\r\nb\nc" becomes "a\r\nb\r\nc". An empty optional from Cp932
// passes through for the check to judge.
std::optional<std::string> MailTyped(const QPlainTextEdit* edit) {
    return Cp932(edit->toPlainText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

// Returns the titled box and hands back its edit through the reference, so the caller can keep the
// edit in a member.
QGroupBox* LineGroup(QWidget* parent, const char* title, QLineEdit*& edit) {
    auto* group = new QGroupBox(QU8(title), parent);
    auto* layout = new QHBoxLayout(group);
    edit = new QLineEdit(group);
    layout->addWidget(edit);
    return group;
}

}  // namespace

CEventActDlg::CEventActDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QU8("イベントアクション設定"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    // Index 0 means off and index 1 means on; OnInitDialog and OnOK rely on this order.
    m_enabled = new QComboBox(this);
    m_enabled->addItem(QU8("無効"));
    m_enabled->addItem(QU8("有効"));
    top->addWidget(m_enabled);
    top->addStretch();
    layout->addLayout(top);

    auto* screen = new QGroupBox(this);
    auto* sg = new QGridLayout(screen);
    m_show = new QCheckBox(QU8("画面表示"), screen);
    m_log = new QCheckBox(QU8("ログ保存"), screen);
    m_message = new QLineEdit(screen);
    sg->addWidget(m_show, 0, 0);
    sg->addWidget(m_log, 0, 1);
    sg->addWidget(m_message, 1, 0, 1, 3);
    sg->setColumnStretch(2, 1);
    layout->addWidget(screen);

    auto* scope = new QGroupBox(this);
    auto* ag = new QVBoxLayout(scope);
    m_allCameras = new QRadioButton(QU8("すべてのカメラに有効"), scope);
    m_flaggedCameras = new QRadioButton(QU8("通知設定がONとなっているカメラのみ有効"), scope);
    // Each button group makes its two radios exclusive of each other only, so the scope choice and
    // the sound choice do not clear each other.
    auto* scopeGroup = new QButtonGroup(this);
    scopeGroup->addButton(m_allCameras);
    scopeGroup->addButton(m_flaggedCameras);
    ag->addWidget(m_allCameras);
    ag->addWidget(m_flaggedCameras);
    ag->addWidget(LineGroup(scope, "ポップアップ表示", m_popup));
    ag->addWidget(LineGroup(scope, "外部アプリ起動", m_program));

    auto* mail = new QGroupBox(QU8("メール送信"), scope);
    auto* mg = new QHBoxLayout(mail);
    m_mail = new QPlainTextEdit(mail);
    // Tab moves to the next control instead of typing a tab into the mail text.
    m_mail->setTabChangesFocus(true);
    // The box is three text lines tall plus 12 pixels for the frame.
    m_mail->setFixedHeight(m_mail->fontMetrics().lineSpacing() * 3 + 12);
    m_attach = new QCheckBox(QU8("画像を添付"), mail);
    mg->addWidget(m_mail, 1);
    mg->addWidget(m_attach, 0, Qt::AlignTop);
    ag->addWidget(mail);

    auto* sound = new QGroupBox(QU8("音声再生"), scope);
    auto* og = new QGridLayout(sound);
    m_beep = new QRadioButton(QU8("Beep音"), sound);
    m_file = new QRadioButton(QU8("ファイル再生"), sound);
    auto* soundGroup = new QButtonGroup(this);
    soundGroup->addButton(m_beep);
    soundGroup->addButton(m_file);
    m_sound = new QLineEdit(sound);
    og->addWidget(m_beep, 0, 0);
    og->addWidget(m_file, 1, 0);
    og->addWidget(m_sound, 1, 1);
    og->setColumnStretch(1, 1);
    ag->addWidget(sound);
    layout->addWidget(scope);
    // Both radios are connected, so the sound edit follows whichever one changes.
    connect(m_beep, &QRadioButton::toggled, this, &CEventActDlg::OnSoundKind);
    connect(m_file, &QRadioButton::toggled, this, &CEventActDlg::OnSoundKind);

    auto* buttons = new QHBoxLayout;
    m_help = new QPushButton(QU8("ヘルプ"), this);
    // Help and close are not auto-default, so Enter always presses the OK button.
    m_help->setAutoDefault(false);
    auto* ok = new QPushButton(QU8("設定"), this);
    auto* close = new QPushButton(QU8("閉じる"), this);
    close->setAutoDefault(false);
    ok->setDefault(true);
    buttons->addWidget(m_help);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_help, &QPushButton::clicked, this, &CEventActDlg::OnHelp);
    connect(ok, &QPushButton::clicked, this, &CEventActDlg::OnOK);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, sizeHint().height());
}

int CEventActDlg::exec() {
    // The controls are refilled on each run, so a reused dialog shows the current stored setting
    // of the current m_kind.
    OnInitDialog();
    return QDialog::exec();
}

void CEventActDlg::OnInitDialog() {
    // The data is reset to defaults with only the kind kept. When nothing is stored, the check
    // starts from a blank setting.
    m_data = CEventData{};
    m_data.kind = m_kind;
    // Only a FindEvent result of exactly 1 counts as a stored setting; without a loaded store the
    // defaults apply.
    const bool stored = theEventActData.Exists() && theEventActData->FindEvent(m_kind, m_data) == 1;
    // The attach option exists only for kind 2. For other kinds it is hidden and never set
    // checked.
    m_attach->setVisible(m_kind == 2);
    if (!stored) {
        m_enabled->setCurrentIndex(0);
        m_allCameras->setChecked(true);
        m_beep->setChecked(true);
    } else {
        m_enabled->setCurrentIndex(m_data.enabled != 0 ? 1 : 0);
        m_show->setChecked(m_data.showOnScreen != 0);
        m_log->setChecked(m_data.writeLog != 0);
        m_message->setText(QStr(m_data.message));
        m_popup->setText(QStr(m_data.popupText));
        m_program->setText(QStr(m_data.programLine));
        m_mail->setPlainText(MailShown(m_data.mailText));
        (m_data.scope != 0 ? m_flaggedCameras : m_allCameras)->setChecked(true);
        m_attach->setChecked(m_kind == 2 && m_data.attachPicture != 0);
        (m_data.beep == 1 ? m_beep : m_file)->setChecked(true);
        m_sound->setText(QStr(m_data.soundFile));
    }
    // setChecked emits no toggled signal when the radio is already checked, so the sound edit is
    // set here directly.
    OnSoundKind();
    m_enabled->setFocus();
}

void CEventActDlg::OnSoundKind() { m_sound->setEnabled(!m_beep->isChecked()); }

// EventActField::None, and any value the switch does not list, gives nullptr.
QWidget* CEventActDlg::ControlOf(EventActField field) const {
    switch (field) {
        case EventActField::Message: return m_message;
        case EventActField::Popup: return m_popup;
        case EventActField::Program: return m_program;
        case EventActField::Mail: return m_mail;
        case EventActField::Sound: return m_sound;
        case EventActField::None: break;
    }
    return nullptr;
}

void CEventActDlg::OnOK() {
    EventActInput in;
    in.enabledSelection = m_enabled->currentIndex();
    in.showOnScreen = m_show->isChecked();
    in.writeLog = m_log->isChecked();
    in.message = Cp932(m_message->text());
    in.allCameras = m_allCameras->isChecked();
    in.popupText = Cp932(m_popup->text());
    in.programLine = Cp932(m_program->text());
    in.mailText = MailTyped(m_mail);
    in.attachPicture = m_attach->isChecked();
    in.beep = m_beep->isChecked();
    in.soundFile = Cp932(m_sound->text());
    // The loaded m_data is passed along with the input, so the check starts from the stored
    // setting for this kind.
    const EventActCheckResult result = CheckEventActDlg(m_kind, in, m_data);
    if (!result.ok) {
        MessageBox::Error(this, result.message);
        // The dialog stays open so the operator can correct the named field.
        FocusRefused(ControlOf(result.field));
        return;
    }
    // m_data changes only after the check passes, so a refused OK leaves the loaded setting
    // intact.
    m_data = result.data;
    accept();
}

void CEventActDlg::OnHelp() {
    // When the help file cannot be opened, the dialog shows the help error text.
    if (!OpenHelpFile(kHelpTopic)) MessageBox::Error(this, HelpFileErrorText());
}
