#pragma once
// The camera-model dialog ("CGI"): the name and the stream and command paths of one
// model. OK ("保存") refuses text the code page cannot hold, control bytes in a path and
// an empty name or stream path, and otherwise takes every field, empty command paths
// included.

#include "cameras/CgiDlgCheck.h"

#include <QDialog>

class CCgiFieldsPanel;
class QPushButton;

class CCgiDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCgiDlg(QWidget* parent = nullptr);

    // The fields, given before exec and read after it was accepted.
    CgiDlgData m_data;

    // Shows m_data in the fields, then runs the dialog.
    int exec() override;
    void OnInitDialog();
    void OnOK();

    CCgiFieldsPanel* Fields() const { return m_fields; }
    QPushButton* SaveButton() const { return m_save; }

private:
    CCgiFieldsPanel* m_fields = nullptr;
    QPushButton* m_save = nullptr;
};
