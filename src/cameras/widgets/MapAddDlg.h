#pragma once
// The map dialog ("新規マップ登録") for a new map and for editing one: the map's name
// and its floor-plan JPEG file, chosen with "▼". OK refuses an empty name, an empty
// file and a name that another row of the map bar's list has.

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QPushButton;

class CMapAddDlg : public QDialog {
    Q_OBJECT
public:
    // listNames: the names of the map bar's rows; editedRow: the row of the map being
    // edited, -1 for a new map.
    CMapAddDlg(std::vector<std::string> listNames, int editedRow, QWidget* parent = nullptr);

    std::string m_picturePath;  // CP932
    std::string m_name;         // CP932

    void OnInitDialog();
    void OnBrowse();
    void OnOK();
    int exec() override;

    QLineEdit* PathEdit() const { return m_pathEdit; }
    QLineEdit* NameEdit() const { return m_nameEdit; }
    QPushButton* BrowseButton() const { return m_browse; }

private:
    std::vector<std::string> m_listNames;
    int m_editedRow;
    QLineEdit* m_pathEdit = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QPushButton* m_browse = nullptr;
};
