#pragma once
// The recording schedule entry dialog ("RecTime Setting"): one entry of a camera's
// weekly schedule, a set of weekdays, a time range or both. The caller sets m_data,
// runs the dialog and uses m_data only after it was accepted.

#include "cameras/RectimeCheck.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CRectimeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRectimeDlg(QWidget* parent = nullptr);

    RectimeData m_data;

    // Moves the fields into the controls; exec() runs it first.
    void OnInitDialog();
    // The checks of OK; the dialog ends accepted only when they pass.
    void OnOK();

    int exec() override;

    QCheckBox* WeekdayCheck() const { return m_weekdayCheck; }
    QCheckBox* DayBox(int day) const { return day >= 0 && day < 7 ? m_days[day] : nullptr; }
    QCheckBox* TimeCheck() const { return m_timeCheck; }
    QLineEdit* TimeEdit(int i) const { return i >= 0 && i < 4 ? m_times[i] : nullptr; }  // start h, m, end h, m

private:
    QCheckBox* m_weekdayCheck = nullptr;
    QCheckBox* m_days[7] = {};
    QCheckBox* m_timeCheck = nullptr;
    QLineEdit* m_times[4] = {};
};
