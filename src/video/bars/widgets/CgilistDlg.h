#pragma once
// The camera-model list ("Camera CGI List"): the models of the network camera bar's
// working model list, the paths of the one shown, and adding, editing and deleting
// models. Every change is made in the working list at once and saved.
//
// The first model's row is selected when the dialog opens, and after a delete the row
// that took the deleted one's place: the model shown is always that of the selected row,
// which 更新 and 削除 act on.
//
// Deleting a model (after the question) moves every later model one index down; the
// cameras follow their models, and those of the deleted one name none
// (CCameraCtlBarCore::DeleteModel).

#include <QDialog>

#include <functional>
#include <vector>

class CCgi;
class CCgiFieldsPanel;
class QPushButton;
class QTreeWidget;

class CCgilistDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the buttons.
    enum : int { kAdd = 1006, kEdit = 4, kDelete = 1010, kClose = 2 };

    // models is the working model list; save saves it after an addition or an edit,
    // remove takes a model out of it (and saves).
    CCgilistDlg(std::vector<CCgi>& models, std::function<void()> save, std::function<void(int)> remove,
                QWidget* parent = nullptr);

    // The main frame's camera-registration command runs it over the network camera bar's list.
    static void InstallTarget();
    static void RemoveTarget();

    void OnInitDialog();
    // The nine fields of model row show.
    void ShowModel(int row);
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnDblclkList();

    // The row that is selected, -1 for none (Qt's current item alone does not count).
    int SelectedRow() const;
    // Selects row and shows its model; without such a row the fields are emptied.
    void SelectRow(int row);
    QTreeWidget* List() const { return m_list; }
    CCgiFieldsPanel* Fields() const { return m_fields; }
    QPushButton* Button(int id) const;

private:
    std::vector<CCgi>& m_models;
    std::function<void()> m_save;
    std::function<void(int)> m_remove;
    QTreeWidget* m_list = nullptr;
    CCgiFieldsPanel* m_fields = nullptr;
    QPushButton* m_buttons[4] = {};
};
