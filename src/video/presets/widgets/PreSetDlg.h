#pragma once
// The preset dialog ("PreSet"): for the network camera bar's selected camera, the
// motion areas drawn on a snapshot of its home position, each with a camera preset
// stored in the camera, the camera-control and move-to-preset buttons, a live preview,
// the sensitivity, the run time of a preset move, the active hours and the alarm
// flag. What it does is the core's (CPreSetDlgCore); this window shows it and takes
// the operator's input. The main frame's preset command runs it (InstallTarget), with
// g_bPresetDlgOpen set while it is open.

#include "video/presets/PreSetDlgCore.h"
#include "video/presets/PreSetDlgView.h"

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <map>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class CSelStatic;

class CPreSetDlg : public QDialog, public IPreSetDlgView {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        kSave = 1, kCancel = 2,
        kDelete = 1010, kSetPreset = 1011, kPreset1 = 1012,  // 1012..1019: presets 1..8
        kUp = 1020, kDown = 1021, kLeft = 1022, kRight = 1023, kZoomTele = 1024, kZoomWide = 1025, kHome = 1026,
        kPreset0 = 1027,
        kUpSmall = 1033, kDownSmall = 1034, kLeftSmall = 1035, kRightSmall = 1036,
    };

    // cameraRow: the row of the network camera bar's list.
    CPreSetDlg(int cameraRow, QWidget* parent = nullptr, CPreSetDlgCore::Options options = {});
    ~CPreSetDlg() override;

    // The main frame's preset command.
    static void InstallTarget();
    static void RemoveTarget();

    // Starts the dialog's work; false (the dialog is not shown) when the row names no
    // camera. exec() runs it first.
    bool OnInitDialog();
    int exec() override;

    CPreSetDlgCore& Core() { return m_core; }
    QPushButton* Button(int id) const;
    void PressButton(int id);  // as a click; a disabled button does nothing
    CSelStatic* AreaPicture() const { return m_areaPicture; }
    QLabel* PreviewPicture() const { return m_preview; }
    QTreeWidget* List() const { return m_list; }
    QLineEdit* SensitivityEdit() const { return m_sensitivity; }
    QLineEdit* RunTimeEdit() const { return m_runTime; }
    QCheckBox* ActiveHoursCheck() const { return m_activeHours; }
    QComboBox* FromHourBox() const { return m_fromHour; }
    QComboBox* ToHourBox() const { return m_toHour; }
    QCheckBox* SoundCheck() const { return m_sound; }

    // IPreSetDlgView
    void ShowMessage(const std::string& text, NoticeIcon icon) override;
    bool AskOkCancel(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    int SelectedRow() const override;
    void SelectRow(int row) override;
    void RowInserted(int row) override;
    void RowRemoved(int row) override;
    void RowChanged(int row) override;
    void RowsReset() override;
    void AreasChanged() override;
    void SetBusy(bool busy) override;
    void ScheduleStep(int ms) override;
    void EndDialog(bool saved) override;

public slots:
    void done(int result) override;

private:
    QPushButton* AddButton(int id, const char* text);
    void FillRow(int row);
    void ShowPreview();
    void OnSave();
    void OnCheckActiveTime();
    CPreSetDlgCore::Fields Fields() const;

    int m_cameraRow;
    CPreSetDlgCore m_core;
    bool m_initialised = false;
    QTimer m_stepTimer;
    std::atomic<bool> m_previewPending{false};

    CSelStatic* m_areaPicture = nullptr;
    QLabel* m_preview = nullptr;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_sensitivity = nullptr;
    QLineEdit* m_runTime = nullptr;
    QCheckBox* m_activeHours = nullptr;
    QComboBox* m_fromHour = nullptr;
    QComboBox* m_toHour = nullptr;
    QCheckBox* m_sound = nullptr;
    std::map<int, QPushButton*> m_buttons;
};
