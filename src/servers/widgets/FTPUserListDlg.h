#pragma once
// The FTP account list ("FTP ユーザ一覧"): shows the accounts of the FTP bar's copy and
// adds, edits and deletes them; every change hands the whole copy to the account
// store, which saves users.dat, and an added or edited account's folders are made then.

#include "servers/User.h"

#include <QDialog>

#include <vector>

class CFTPUserManager;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CFTPUserListDlg : public QDialog {
    Q_OBJECT
public:
    CFTPUserListDlg(std::vector<CUser>& accounts, CFTPUserManager& store, QWidget* parent = nullptr);

    void OnInitDialog();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    // Fills the four fields from the account at index; index < 0 clears them.
    void ShowUser(int index);

    int exec() override;

    QTreeWidget* List() const { return m_list; }
    QLineEdit* NameField() const { return m_name; }
    QLineEdit* PasswordField() const { return m_password; }
    QLineEdit* HomeField() const { return m_home; }
    QLineEdit* MirrorField() const { return m_mirror; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* DeleteButton() const { return m_delete; }

private:
    int SelectedRow() const;
    void AddRow(const CUser& user);
    void Save();
    // Makes the folders of an account once it is stored; the account stands either way.
    void MakeFolders(const CUser& user);

    std::vector<CUser>& m_accounts;
    CFTPUserManager& m_store;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_home = nullptr;
    QLineEdit* m_mirror = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
};
