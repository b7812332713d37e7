#pragma once
// The event action dialog ("イベントアクション設定") of one event kind: on or off, the
// event-window row and log line, the scope, the popup, the external program, the mail
// (with the picture for motion) and the beep or sound file. The caller sets m_kind,
// runs it and, when it was accepted, takes m_data; the dialog writes no file.

#include "events/EventActDlgCheck.h"
#include "events/EventData.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CEventActDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEventActDlg(QWidget* parent = nullptr);

    int m_kind = 0;
    CEventData m_data;

    // Fills the controls from the stored setting of m_kind; exec() runs it first.
    void OnInitDialog();
    void OnOK();
    void OnSoundKind();
    void OnHelp();

    int exec() override;

    QComboBox* EnabledBox() const { return m_enabled; }
    QCheckBox* ShowCheck() const { return m_show; }
    QCheckBox* LogCheck() const { return m_log; }
    QLineEdit* MessageEdit() const { return m_message; }
    QRadioButton* AllCamerasRadio() const { return m_allCameras; }
    QRadioButton* FlaggedCamerasRadio() const { return m_flaggedCameras; }
    QLineEdit* PopupEdit() const { return m_popup; }
    QLineEdit* ProgramEdit() const { return m_program; }
    QPlainTextEdit* MailEdit() const { return m_mail; }
    QCheckBox* AttachCheck() const { return m_attach; }
    QRadioButton* BeepRadio() const { return m_beep; }
    QRadioButton* FileRadio() const { return m_file; }
    QLineEdit* SoundEdit() const { return m_sound; }
    QPushButton* HelpButton() const { return m_help; }

private:
    QWidget* ControlOf(EventActField field) const;

    QComboBox* m_enabled = nullptr;
    QCheckBox* m_show = nullptr;
    QCheckBox* m_log = nullptr;
    QLineEdit* m_message = nullptr;
    QRadioButton* m_allCameras = nullptr;
    QRadioButton* m_flaggedCameras = nullptr;
    QLineEdit* m_popup = nullptr;
    QLineEdit* m_program = nullptr;
    QPlainTextEdit* m_mail = nullptr;
    QCheckBox* m_attach = nullptr;
    QRadioButton* m_beep = nullptr;
    QRadioButton* m_file = nullptr;
    QLineEdit* m_sound = nullptr;
    QPushButton* m_help = nullptr;
};
