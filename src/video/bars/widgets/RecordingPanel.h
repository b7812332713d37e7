#pragma once
// What the network and the analog camera dialogs share: the recording group (the three
// record-mode radios with their enabling rules, the record rate, the motion fields and
// the schedule list of at most 10 entries with its Add, Edit and Delete), the recording
// directories with their browse buttons, and the event-action check.

#include "app/ScheduleBlock.h"
#include "cameras/CameraDlgCheck.h"
#include "cameras/ScheduleRows.h"

#include <QObject>

#include <functional>

#include <string>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

class CRecordingPanel : public QObject {
    Q_OBJECT
public:
    // Adds the recording, directory and event groups to the dialog's layout.
    CRecordingPanel(QDialog* dialog, QBoxLayout* layout);

    struct Fields {
        int recordMode = 0;
        int recordRate = 0;
        int preSeconds = 0;
        int postSeconds = 0;
        int sensitivity = 0;
        ScheduleBlock schedule;
        std::string homeDir;
        std::string mirrorDir;
        int eventAction = 0;
    };
    // Moves the fields into the controls.
    void Load(const Fields& fields);

    // What the controls hold: the checked radio (-1 for none) and the schedule rows.
    int RecordRadioChecked() const;
    const std::vector<ScheduleRow>& Rows() const { return m_rows; }

    void OnAddSchedule();
    void OnEditSchedule();
    void OnDeleteSchedule();
    void OnBrowseHome();
    void OnBrowseMirror();

    QLineEdit* RecordRateEdit() const { return m_recordRate; }
    QRadioButton* RecordRadio(int mode) const { return mode >= 0 && mode < 3 ? m_recordRadios[mode] : nullptr; }
    QLineEdit* PreEdit() const { return m_pre; }
    QLineEdit* PostEdit() const { return m_post; }
    QLineEdit* SensitivityEdit() const { return m_sensitivity; }
    QCheckBox* ScheduleCheck() const { return m_scheduleCheck; }
    QTreeWidget* ScheduleList() const { return m_list; }
    QPushButton* ScheduleButton(int i) const { return i >= 0 && i < 3 ? m_listButtons[i] : nullptr; }  // add, edit, delete
    QLineEdit* HomeEdit() const { return m_home; }
    QLineEdit* MirrorEdit() const { return m_mirror; }
    QCheckBox* EventCheck() const { return m_eventCheck; }
    // The panel's control of a refused field; nullptr for the dialog's own fields.
    QWidget* ControlOf(CameraDlgField field) const;

private:
    void OnRecordRadio();
    void OnCheckSchedule();
    void ShowRows();
    int SelectedScheduleRow() const;
    void Browse(QLineEdit* edit);

    QDialog* m_dialog;
    std::vector<ScheduleRow> m_rows;
    QLineEdit* m_recordRate = nullptr;
    QRadioButton* m_recordRadios[3] = {};
    QLineEdit* m_pre = nullptr;
    QLineEdit* m_post = nullptr;
    QLineEdit* m_sensitivity = nullptr;
    QCheckBox* m_scheduleCheck = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_listButtons[3] = {};
    QLineEdit* m_home = nullptr;
    QLineEdit* m_mirror = nullptr;
    QCheckBox* m_eventCheck = nullptr;
};

class QComboBox;

// "AUTO" and "1".."16", the entry of screen (0 for AUTO) selected.
void FillScreenBox(QComboBox* box, int screen);
// The dialog's "設定" (OK, default) and "キャンセル" buttons at the end of its layout; OK
// runs onOk, Cancel rejects.
void AddDialogButtons(QDialog* dialog, QBoxLayout* layout, const std::function<void()>& onOk);

// Shows a refused OK on the dialog: the class library's box for a field that holds no
// integer, else the error box (none after a cancelled question); the refused control
// gets the focus with its text selected.
void ShowRefusal(QDialog* dialog, const DialogRefusal& refusal, QWidget* control);
