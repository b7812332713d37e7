#pragma once
// The option dialog ("Option", "オプション設定"): the site name and four pages of
// defaults, recording folders and display options. 設定 (and Enter) checks the site
// name and the pages in tab order, storing each value into g_Settings as it passes;
// a refusal shows its message on its page with its field focused, and only when every
// page has passed is Kavorn.ini written. Esc does not close it.

#include <QDialog>

class QLineEdit;
class QTabWidget;
class COptionNetDlg;
class COptionAnaDlg;
class COptionDirDlg;
class COptionOPDlg;

class COptionDlg : public QDialog {
    Q_OBJECT
public:
    explicit COptionDlg(QWidget* parent = nullptr);

    // Sets and clears the main frame's option command.
    static void InstallTarget();
    static void RemoveTarget();

    // Fills the controls and shows page 0; exec() runs it first. The tab control shows
    // the page of the selected tab.
    void OnInitDialog();
    void OnOK();

    int exec() override;

    QTabWidget* Tabs() const { return m_tabs; }
    QLineEdit* CodeEdit() const { return m_code; }
    QLineEdit* SiteNameEdit() const { return m_siteName; }
    COptionNetDlg* NetPage() const { return m_net; }
    COptionAnaDlg* AnaPage() const { return m_ana; }
    COptionDirDlg* DirPage() const { return m_dir; }
    COptionOPDlg* OpPage() const { return m_op; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_code = nullptr;
    QLineEdit* m_siteName = nullptr;
    QTabWidget* m_tabs = nullptr;
    COptionNetDlg* m_net = nullptr;
    COptionAnaDlg* m_ana = nullptr;
    COptionDirDlg* m_dir = nullptr;
    COptionOPDlg* m_op = nullptr;
};
