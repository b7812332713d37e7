#pragma once
// The event list ("イベントリスト"): the five event kinds with their on/off state.
// Editing a row runs the event action dialog for its kind; a stored edit replaces all
// event settings and saves evdata.dat. It also opens the mail settings dialog.

#include "events/EventData.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTableWidget;

class CEventListDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEventListDlg(QWidget* parent = nullptr);

    // Sets and clears the main frame's event settings command.
    static void InstallTarget();
    static void RemoveTarget();

    // Builds the rows from the stored settings; exec() runs it first.
    void OnInitDialog();
    void EditEvent();
    void OnEdit();
    void OnMailSettings();

    int exec() override;

    QTableWidget* List() const { return m_list; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* MailButton() const { return m_mailButton; }
    QPushButton* CloseButton() const { return m_close; }
    const std::vector<CEventData>& Working() const { return m_events; }

private:
    int SelectedRow() const;

    QTableWidget* m_list = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_mailButton = nullptr;
    QPushButton* m_close = nullptr;
    std::vector<CEventData> m_events;  // the working copy of all event settings
};
