#pragma once
// The mail settings dialog ("メール設定"): the SMTP server, the optional POP login,
// sender, recipients and subject, the two sending limits and the picture size of the
// event mails. 設定 stores them and writes Kavorn.ini; the test button stores them too
// and sends a test mail on a worker, the dialog staying usable meanwhile.

#include "events/MailDlgCheck.h"
#include "events/TestMail.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CMailDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMailDlg(QWidget* parent = nullptr, MailClientOptions testMailOptions = CTestMail::OptionsFromEnvironment());

    // Fills the controls from g_Settings; exec() runs it first.
    void OnInitDialog();
    // Checks and stores every field, then writes the settings file: 0 stored, 1 refused.
    int SaveSettings();
    void OnOK();
    void OnTestMail();
    void OnUsePop();
    void OnLimitTime();
    void OnLimitCount();
    void OnPicResize();

    int exec() override;

    bool TestMailRunning() const { return m_testMail.Running(); }

    QLineEdit* SmtpEdit() const { return m_smtp; }
    QCheckBox* PopCheck() const { return m_usePop; }
    QLineEdit* PopServerEdit() const { return m_popServer; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* SenderEdit() const { return m_sender; }
    QLineEdit* RecipientEdit(int i) const { return i >= 0 && i < 3 ? m_recipients[i] : nullptr; }
    QLineEdit* SubjectEdit() const { return m_subject; }
    QCheckBox* LimitTimeCheck() const { return m_limitTime; }
    QCheckBox* LimitCountCheck() const { return m_limitCount; }
    QLineEdit* IntervalEdit() const { return m_interval; }
    QLineEdit* CountEdit() const { return m_count; }
    QCheckBox* ResizeCheck() const { return m_resize; }
    QComboBox* PictureSizeBox() const { return m_pictureSize; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CloseButton() const { return m_close; }
    QPushButton* TestButton() const { return m_test; }

private:
    QWidget* ControlOf(MailDlgField field) const;
    void OnTestMailDone(int result);

    QLineEdit* m_smtp = nullptr;
    QCheckBox* m_usePop = nullptr;
    QLineEdit* m_popServer = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_sender = nullptr;
    QLineEdit* m_recipients[3] = {};
    QLineEdit* m_subject = nullptr;
    QCheckBox* m_limitTime = nullptr;
    QCheckBox* m_limitCount = nullptr;
    QLineEdit* m_interval = nullptr;
    QLineEdit* m_count = nullptr;
    QCheckBox* m_resize = nullptr;
    QComboBox* m_pictureSize = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_test = nullptr;
    QWidget* m_focusWhileTesting = nullptr;
    CTestMail m_testMail;
};
