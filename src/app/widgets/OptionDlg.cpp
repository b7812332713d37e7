/*
 * Hosts the site code and name above four tabbed pages and drives them. exec first runs
 * OnInitDialog, which fills every page and the site fields from g_Settings. OnOK saves the site
 * name and then the pages in tab order, stopping at the first refusal. Whatever passed is
 * published before a refusal is shown, so values already stored stay in effect. The configuration
 * is written and the recording folders are made only after every step has passed. InstallTarget
 * gives the main frame a command that opens a new modal dialog on each call.
 */
#include "app/widgets/OptionDlg.h"

#include "app/Config.h"
#include "app/OptionDlgCheck.h"
#include "app/Settings.h"
#include "app/widgets/DialogControls.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/OptionAnaDlg.h"
#include "app/widgets/OptionDirDlg.h"
#include "app/widgets/OptionNetDlg.h"
#include "app/widgets/OptionOPDlg.h"
#include "app/widgets/QtText.h"
#include "platform/StringFormat.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

void COptionDlg::InstallTarget() {
    // The dialog lives on the stack of this call, so each command builds, fills, runs and destroys
    // its own instance.
    g_FrameTargets.optionDlg = [](QWidget* parent) {
        COptionDlg dlg(parent);
        dlg.exec();
    };
}

void COptionDlg::RemoveTarget() { g_FrameTargets.optionDlg = nullptr; }

COptionDlg::COptionDlg(QWidget* parent) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QU8("オプション設定"), this));

    auto* site = new QGridLayout;
    m_code = new QLineEdit(this);
    m_code->setReadOnly(true);
    m_code->setFocusPolicy(Qt::NoFocus);
    // The width fits six digits plus a margin; the code is shown read-only and never takes focus.
    m_code->setFixedWidth(m_code->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    m_siteName = new QLineEdit(this);
    site->addWidget(new QLabel(QU8("拠点コード"), this), 0, 0);
    site->addWidget(m_code, 0, 1, Qt::AlignLeft);
    site->addWidget(new QLabel(QU8("拠点名称"), this), 1, 0);
    site->addWidget(m_siteName, 1, 1);
    layout->addLayout(site);

    m_tabs = new QTabWidget(this);
    m_net = new COptionNetDlg(m_tabs);
    m_ana = new COptionAnaDlg(m_tabs);
    m_dir = new COptionDirDlg(m_tabs);
    m_op = new COptionOPDlg(m_tabs);
    m_tabs->addTab(m_net, QU8("ネットワークカメラ"));
    m_tabs->addTab(m_ana, QU8("アナログ＆USBカメラ"));
    m_tabs->addTab(m_dir, QU8("保存ディレクトリ"));
    m_tabs->addTab(m_op, QU8("オプション"));
    layout->addWidget(m_tabs);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QU8("設定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QU8("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int COptionDlg::exec() {
    // The controls are filled here rather than in the constructor, so they show g_Settings as it
    // is at each opening.
    OnInitDialog();
    return QDialog::exec();
}

void COptionDlg::OnInitDialog() {
    setWindowTitle(QStringLiteral("Option"));
    m_net->OnInitDialog();
    m_ana->OnInitDialog();
    m_dir->OnInitDialog();
    m_op->OnInitDialog();
    m_tabs->setCurrentIndex(0);
    // %04d pads the code with zeros to four digits; for example, 7 shows as 0007.
    m_code->setText(QStr(StrFormat("%04d", g_Settings.BCODE)));
    m_siteName->setText(QStr(g_Settings.BNAME));
    m_siteName->setFocus();
}

void COptionDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();  // Esc does not close the dialog
        return;
    }
    QDialog::keyPressEvent(event);
}

void COptionDlg::OnOK() {
    // The site name is checked first; if it is refused, its edit is the control to focus and no
    // page is saved.
    std::optional<OptionRefusal> refusal = SaveSiteName(Cp932(m_siteName->text()), g_Settings);
    QWidget* control = m_siteName;
    if (!refusal) {
        // The first page that refuses selects its own tab and gives the control of the refused
        // field; the pages after it are not saved.
        for (COptionPage* page : std::initializer_list<COptionPage*>{m_net, m_ana, m_dir, m_op}) {
            refusal = page->SaveSettings();
            if (!refusal) continue;
            m_tabs->setCurrentWidget(page);
            control = page->ControlOf(refusal->field);
            break;
        }
    }
    // What passed is in effect, for the frame and the workers alike.
    PublishSettings();
    // On a refusal the dialog stays open with the message shown and the refused control focused.
    if (refusal) {
        MessageBox::Error(this, refusal->message);
        FocusRefused(control);
        return;
    }
    // If writing the configuration fails, the dialog stays open, although g_Settings already holds
    // the new values.
    if (const std::optional<std::string> failure = CConfig().SaveForCommand()) {
        MessageBox::Error(this, *failure);
        return;
    }
    // Folders are made only for settings that are stored; the settings stand either way.
    if (const std::optional<OptionRefusal> unmade = MakeRecordingFolders(g_Settings))
        MessageBox::Error(this, unmade->message);
    // accept is reached only after every page has passed and the configuration has been written,
    // whether or not the folders were made.
    accept();
}
