/*
 * Builds the mail settings form in three groups (server and login, addresses and subject, sending
 * limits and picture size) and moves values between the form and g_Settings. exec() first fills
 * the controls from g_Settings and sets each check's dependent fields enabled or disabled. 設定 and
 * the test button both go through SaveSettings. It passes every text through Cp932, lets
 * SaveMailDlg check and store the values, publishes the settings and writes the configuration
 * file. A test mail runs through m_testMail and reports back in OnTestMailDone. Until then the
 * test button stays disabled and the cursor busy.
 */
#include "events/widgets/MailDlg.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/widgets/DialogControls.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "platform/TextCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

CMailDlg::CMailDlg(QWidget* parent, MailClientOptions testMailOptions) : QDialog(parent), m_testMail(testMailOptions) {
    setWindowTitle(QU8("メール設定"));
    auto* layout = new QVBoxLayout(this);

    auto* server = new QGroupBox(this);
    auto* sg = new QGridLayout(server);
    m_smtp = new QLineEdit(server);
    m_usePop = new QCheckBox(QU8("POP認証を使用する"), server);
    m_popServer = new QLineEdit(server);
    m_user = new QLineEdit(server);
    m_password = new QLineEdit(server);
    m_password->setEchoMode(QLineEdit::Password);
    int r = 0;
    sg->addWidget(new QLabel(QStringLiteral("SMTP Server"), server), r, 0);
    sg->addWidget(m_smtp, r++, 1);
    sg->addWidget(m_usePop, r++, 0, 1, 2);
    sg->addWidget(new QLabel(QStringLiteral("POP Server"), server), r, 0);
    sg->addWidget(m_popServer, r++, 1);
    sg->addWidget(new QLabel(QStringLiteral("User ID"), server), r, 0);
    sg->addWidget(m_user, r++, 1);
    sg->addWidget(new QLabel(QStringLiteral("Passward"), server), r, 0);
    sg->addWidget(m_password, r++, 1);
    layout->addWidget(server);

    auto* addresses = new QGroupBox(this);
    auto* ag = new QGridLayout(addresses);
    m_sender = new QLineEdit(addresses);
    ag->addWidget(new QLabel(QU8("送信元メールアドレス"), addresses), 0, 0);
    ag->addWidget(m_sender, 0, 1);
    ag->addWidget(new QLabel(QU8("送信先メールアドレス"), addresses), 1, 0);
    // The three recipient edits share the one label and take grid rows 1 to 3, which is why the
    // subject goes to row 4.
    for (int i = 0; i < 3; ++i) {
        m_recipients[i] = new QLineEdit(addresses);
        ag->addWidget(m_recipients[i], 1 + i, 1);
    }
    m_subject = new QLineEdit(addresses);
    ag->addWidget(new QLabel(QU8("件名："), addresses), 4, 0);
    ag->addWidget(m_subject, 4, 1);
    layout->addWidget(addresses);

    auto* limits = new QGroupBox(this);
    auto* lg = new QGridLayout(limits);
    m_limitTime = new QCheckBox(QU8("送信間隔に制限を設ける"), limits);
    m_interval = NewNumberEdit(limits);
    m_limitCount = new QCheckBox(QU8("送信回数に制限を設ける"), limits);
    m_count = NewNumberEdit(limits);
    m_resize = new QCheckBox(QU8("画像サイズを圧縮する"), limits);
    m_pictureSize = new QComboBox(limits);
    // Combo index i holds PicturePercentOf(i) for ten entries. The index, not the text, is what is
    // restored (PicturePercentIndex) and saved.
    for (int index = 0; index < 10; ++index) m_pictureSize->addItem(QString::number(PicturePercentOf(index)));
    const struct {
        QCheckBox* check;
        const char* before;
        QWidget* value;
        const char* after;
    } rows[] = {{m_limitTime, "一度送信した後は", m_interval, "秒間送信を抑制する"},
                {m_limitCount, "一日の送信回数を", m_count, "回までに抑制する"},
                {m_resize, "メールサイズを", m_pictureSize, "%に圧縮する"}};
    r = 0;
    // Each entry takes two grid rows: its check box across columns 0 to 3, then the leading text,
    // the value control and the trailing text in columns 1 to 3. The three limits therefore fill
    // rows 0 to 5.
    for (const auto& row : rows) {
        lg->addWidget(row.check, r++, 0, 1, 4);
        lg->addWidget(new QLabel(QU8(row.before), limits), r, 1);
        lg->addWidget(row.value, r, 2);
        lg->addWidget(new QLabel(QU8(row.after), limits), r++, 3);
    }
    // Column 0 stays empty under the check boxes, and its minimum width indents the value rows.
    // The stretch on column 4 keeps everything else packed to the left.
    lg->setColumnMinimumWidth(0, 16);
    lg->setColumnStretch(4, 1);
    layout->addWidget(limits);

    auto* buttons = new QHBoxLayout;
    m_test = new QPushButton(QU8("テストメール送信"), this);
    m_ok = new QPushButton(QU8("設定"), this);
    m_close = new QPushButton(QU8("終了"), this);
    m_ok->setDefault(true);
    m_test->setAutoDefault(false);
    m_close->setAutoDefault(false);
    buttons->addWidget(m_test);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    // The test button is the last stop of the tab chain.
    setTabOrder(m_close, m_test);

    connect(m_usePop, &QCheckBox::toggled, this, &CMailDlg::OnUsePop);
    connect(m_limitTime, &QCheckBox::toggled, this, &CMailDlg::OnLimitTime);
    connect(m_limitCount, &QCheckBox::toggled, this, &CMailDlg::OnLimitCount);
    connect(m_resize, &QCheckBox::toggled, this, &CMailDlg::OnPicResize);
    connect(m_ok, &QPushButton::clicked, this, &CMailDlg::OnOK);
    // 終了 closes without saving, but anything the test button already stored and wrote stays in
    // place.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_test, &QPushButton::clicked, this, &CMailDlg::OnTestMail);
}

int CMailDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// Only a stored value equal to 1 checks a box.
void CMailDlg::OnInitDialog() {
    const SettingsState& s = g_Settings;
    m_smtp->setText(QStr(s.SMTPSVR));
    m_popServer->setText(QStr(s.POPSVR));
    m_user->setText(QStr(s.USERID));
    m_password->setText(QStr(s.PSW));
    m_sender->setText(QStr(s.MAILFROM));
    const std::string* const recipients[3] = {&s.MAILTO1, &s.MAILTO2, &s.MAILTO3};
    for (int i = 0; i < 3; ++i) m_recipients[i]->setText(QStr(*recipients[i]));
    m_subject->setText(QStr(s.SUBJECT));
    m_interval->setText(QString::number(s.LIMTIM));
    m_count->setText(QString::number(s.LIMCNT));
    m_pictureSize->setCurrentIndex(PicturePercentIndex(s.PICPER));
    m_usePop->setChecked(s.POPEBL == 1);
    m_limitTime->setChecked(s.LIMTIMENA == 1);
    m_limitCount->setChecked(s.LIMCNTENA == 1);
    m_resize->setChecked(s.PICRESIZE == 1);
    // toggled fires only on a change, so a check that keeps its initial state would leave its
    // fields wrongly enabled. Each handler is therefore run once here directly.
    OnUsePop();
    OnLimitTime();
    OnLimitCount();
    OnPicResize();
    m_smtp->setFocus();
}

void CMailDlg::OnUsePop() {
    // The POP server, user and password can be edited only while POP is checked. Their text is
    // kept and is still read by SaveSettings while disabled.
    for (QLineEdit* e : {m_popServer, m_user, m_password}) e->setEnabled(m_usePop->isChecked());
}
void CMailDlg::OnLimitTime() { m_interval->setEnabled(m_limitTime->isChecked()); }
void CMailDlg::OnLimitCount() { m_count->setEnabled(m_limitCount->isChecked()); }
void CMailDlg::OnPicResize() { m_pictureSize->setEnabled(m_resize->isChecked()); }

// Maps the field named in a refusal to the control that should take the focus. Any value not
// listed gives nullptr.
QWidget* CMailDlg::ControlOf(MailDlgField field) const {
    switch (field) {
        case MailDlgField::SmtpServer: return m_smtp;
        case MailDlgField::PopServer: return m_popServer;
        case MailDlgField::User: return m_user;
        case MailDlgField::Password: return m_password;
        case MailDlgField::Sender: return m_sender;
        case MailDlgField::Recipient1: return m_recipients[0];
        case MailDlgField::Recipient2: return m_recipients[1];
        case MailDlgField::Recipient3: return m_recipients[2];
        case MailDlgField::Subject: return m_subject;
        case MailDlgField::Interval: return m_interval;
        case MailDlgField::Count: return m_count;
    }
    return nullptr;
}

// Every control is read, including disabled ones. The number edits go through Typed, and the
// picture size is passed as a combo index.
int CMailDlg::SaveSettings() {
    MailDlgInput in;
    in.smtpServer = Cp932(m_smtp->text());
    in.usePop = m_usePop->isChecked();
    in.popServer = Cp932(m_popServer->text());
    in.user = Cp932(m_user->text());
    in.password = Cp932(m_password->text());
    in.sender = Cp932(m_sender->text());
    for (int i = 0; i < 3; ++i) in.recipients[i] = Cp932(m_recipients[i]->text());
    in.subject = Cp932(m_subject->text());
    in.limitTime = m_limitTime->isChecked();
    in.interval = Typed(m_interval);
    in.limitCount = m_limitCount->isChecked();
    in.count = Typed(m_count);
    in.resizePicture = m_resize->isChecked();
    in.pictureIndex = m_pictureSize->currentIndex();
    // Publishing comes before the refusal check, so whatever SaveMailDlg has put into g_Settings
    // is published on both paths.
    const std::optional<MailRefusal> refusal = SaveMailDlg(in, g_Settings);
    // The mail client and the mail pass read the published settings.
    PublishSettings();
    if (refusal) {
        MessageBox::Error(this, refusal->message);
        // Returning 1 keeps the dialog open when called from OnOK and stops a test mail from being
        // sent.
        FocusRefused(ControlOf(refusal->field));
        return 1;
    }
    // The file is written only once the values are accepted. A write failure also returns 1, and
    // g_Settings keeps what SaveMailDlg stored.
    if (const std::optional<std::string> failure = CConfig().SaveForCommand()) {
        MessageBox::Error(this, *failure);
        return 1;
    }
    return 0;
}

void CMailDlg::OnOK() {
    if (SaveSettings() == 0) accept();
}

void CMailDlg::OnTestMail() {
    // A click while a test is running is ignored. A refused or unwritten save sends nothing, so a
    // test always runs on settings that were just stored.
    if (m_testMail.Running() || SaveSettings() != 0) return;
    // The completion may arrive after the dialog has been deleted. The QPointer is then null and
    // the callback does nothing.
    QPointer<CMailDlg> self(this);
    // If Start fails, the button stays enabled and the cursor unchanged.
    if (!m_testMail.Start([self](int result) {
            if (self) self->OnTestMailDone(result);
        }))
        return;
    const bool hadFocus = m_test->hasFocus();
    m_test->setEnabled(false);
    // Where the focus went from the disabled button; it comes back unless the operator moved it.
    m_focusWhileTesting = hadFocus ? focusWidget() : nullptr;
    setCursor(Qt::BusyCursor);
}

void CMailDlg::OnTestMailDone(int result) {
    m_test->setEnabled(true);
    // A result other than 0 shows nothing here. Only 0 brings up the success message.
    if (m_focusWhileTesting && focusWidget() == m_focusWhileTesting) m_test->setFocus();
    m_focusWhileTesting = nullptr;
    unsetCursor();
    if (result == 0) MessageBox::Show(this, Mb("テストメールを送信しました。"), QMessageBox::Information);
}
