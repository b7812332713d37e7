#pragma once
// The FTP account dialog ("FTP ユーザ"): name, password, home and mirror directory of
// one account. The caller sets the four fields and the list the name must not repeat,
// runs the dialog and takes the fields back after it was accepted. Editing an account
// with a name keeps the name.

#include "servers/User.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QPushButton;

class CFTPUserDlg : public QDialog {
    Q_OBJECT
public:
    // users: the accounts as they stand; editedIndex: the one edited, -1 for a new one.
    CFTPUserDlg(const std::vector<CUser>& users, int editedIndex, QWidget* parent = nullptr);

    std::string m_name, m_password, m_homeDir, m_mirrorDir;

    // Moves the fields into the controls; exec() runs it first.
    void OnInitDialog();
    // The checks of OK; the dialog ends accepted only when they pass.
    void OnOK();
    void OnBrowseHome();
    void OnBrowseMirror();

    int exec() override;

    QLineEdit* NameEdit() const { return m_nameEdit; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }
    QLineEdit* HomeEdit() const { return m_homeEdit; }
    QLineEdit* MirrorEdit() const { return m_mirrorEdit; }

private:
    void Browse(QLineEdit* edit);

    const std::vector<CUser>& m_users;
    int m_editedIndex;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_homeEdit = nullptr;
    QLineEdit* m_mirrorEdit = nullptr;
};
