#pragma once
// The wait dialog: one line of text shown while the camera bars connect all cameras at
// start-up. While it is open the main window takes no input; whatever ends the wait,
// destroying the dialog gives the main window back.

#include <QDialog>
#include <QPointer>

#include <string>

class QLabel;

class CPMsgDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPMsgDlg(QWidget* parent = nullptr);
    ~CPMsgDlg() override;

    // CP932; set before OnInitDialog.
    std::string m_text;
    // The window that takes no input while the dialog is open; set before OnInitDialog.
    QPointer<QWidget> m_mainWindow;

    // Caption "Message", the text shown, the dialog on top, the main window disabled.
    void OnInitDialog();

    QLabel* TextLabel() const { return m_label; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QLabel* m_label = nullptr;
    QPointer<QWidget> m_frame;  // the main window
};
