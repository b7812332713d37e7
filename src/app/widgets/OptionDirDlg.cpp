/*
 * Builds the folder page of the option dialog: a group of three home folder rows, a group of three
 * mirror folder rows, and a group with the disk and day limits. OnInitDialog copies the matching
 * settings from g_Settings into the edits. Each browse button reaches OnBrowseFolder with the edit
 * of its own row. SaveSettings gathers every edit into an OptionDirInput and leaves the checking
 * and storing to SaveOptionDir, and ControlOf maps a refused field back to its edit.
 */
#include "app/widgets/OptionDirDlg.h"

#include "app/Settings.h"
#include "app/widgets/BrowseForFolder.h"
#include "app/widgets/DialogControls.h"
#include "app/widgets/FolderEdit.h"
#include "app/widgets/QtText.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The folder rows of one group: label, edit and browse button each.
void AddFolderRows(COptionDirDlg* page, QGroupBox* group, const char* const (&labels)[3], QLineEdit* (&edits)[3],
                   QPushButton* (&browse)[3]) {
    // The grid belongs to the group, and row i holds label, edit and browse button in columns 0, 1
    // and 2.
    auto* grid = new QGridLayout(group);
    for (int i = 0; i < 3; ++i) {
        edits[i] = new QLineEdit(group);
        edits[i]->setMinimumWidth(300);
        browse[i] = new QPushButton(QU8("▼"), group);
        // Without this a browse button that has focus in the dialog would become the default
        // button and take Enter away from the dialog's own default button.
        browse[i]->setAutoDefault(false);
        browse[i]->setFixedWidth(28);
        grid->addWidget(new QLabel(QU8(labels[i]), group), i, 0);
        grid->addWidget(edits[i], i, 1);
        grid->addWidget(browse[i], i, 2);
        // The edit pointer is copied into a local so that the lambda holds the widget itself
        // rather than a reference into the array.
        QLineEdit* edit = edits[i];
        // Using page as the context object ends the connection when the page is destroyed.
        QObject::connect(browse[i], &QPushButton::clicked, page, [page, edit] { page->OnBrowseFolder(edit); });
    }
}

}  // namespace

COptionDirDlg::COptionDirDlg(QWidget* parent) : COptionPage(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* homes = new QGroupBox(QU8("ホームディレクトリ"), this);
    const char* const homeLabels[3] = {"ホームディレクトリ1", "ホームディレクトリ2", "ホームディレクトリ3"};
    AddFolderRows(this, homes, homeLabels, m_homes, m_homeBrowse);
    layout->addWidget(homes);

    auto* mirrors = new QGroupBox(QU8("ミラーディレクトリ"), this);
    const char* const mirrorLabels[3] = {"ミラーディレクトリ1", "ミラーディレクトリ2", "ミラーディレクトリ3"};
    AddFolderRows(this, mirrors, mirrorLabels, m_mirrors, m_mirrorBrowse);
    layout->addWidget(mirrors);

    auto* limits = new QGroupBox(QU8("ファイル管理"), this);
    auto* lg = new QGridLayout(limits);
    m_diskLimit = NewNumberEdit(limits);
    m_dayLimit = NewNumberEdit(limits);
    lg->addWidget(new QLabel(QU8("最大使用ディスク容量"), limits), 0, 0);
    lg->addWidget(m_diskLimit, 0, 1);
    lg->addWidget(new QLabel(QStringLiteral("%"), limits), 0, 2);
    lg->addWidget(new QLabel(QU8("最大保存日数"), limits), 1, 0);
    lg->addWidget(m_dayLimit, 1, 1);
    lg->addWidget(new QLabel(QU8("日"), limits), 1, 2);
    // The empty column 3 takes the spare width, so the edits and unit labels stay at their own
    // size on the left.
    lg->setColumnStretch(3, 1);
    layout->addWidget(limits);
    // The stretch keeps the three groups together at the top when the page is taller than they
    // need.
    layout->addStretch();
}

void COptionDirDlg::OnInitDialog() {
    const SettingsState& s = g_Settings;
    // Pointers into the settings let one index pair each edit with its setting; index 0 is the
    // first folder of each group.
    const std::string* const homes[3] = {&s.HOMED, &s.HOMED2, &s.HOMED3};
    const std::string* const mirrors[3] = {&s.MIRRORD, &s.MIRRORD2, &s.MIRRORD3};
    for (int i = 0; i < 3; ++i) {
        SetFolderText(m_homes[i], *homes[i]);
        SetFolderText(m_mirrors[i], *mirrors[i]);
    }
    m_diskLimit->setText(QStr(OptionNumberText(s.LIMITS)));
    m_dayLimit->setText(QStr(OptionNumberText(s.LIMITD)));
}

void COptionDirDlg::OnBrowseFolder(QLineEdit* edit) {
    std::string path = FolderText(edit);
    // The edit's current folder is passed in as the starting path, and the edit changes only when
    // BrowseForAnyFolder returns 0; on any other result it keeps its text.
    if (BrowseForAnyFolder(path, 256, this) == 0) SetFolderText(edit, path);
}

std::optional<OptionRefusal> COptionDirDlg::SaveSettings() {
    OptionDirInput in;
    for (int i = 0; i < 3; ++i) {
        in.homes[i] = FolderText(m_homes[i]);
        in.mirrors[i] = FolderText(m_mirrors[i]);
    }
    in.diskLimit = Typed(m_diskLimit);
    in.dayLimit = Typed(m_dayLimit);
    // No value is checked on this page itself; SaveOptionDir checks and stores them and returns
    // the first refusal.
    return SaveOptionDir(in, g_Settings);
}

QWidget* COptionDirDlg::ControlOf(OptionField field) const {
    switch (field) {
        case OptionField::Home1: return m_homes[0];
        case OptionField::Home2: return m_homes[1];
        case OptionField::Home3: return m_homes[2];
        case OptionField::Mirror1: return m_mirrors[0];
        case OptionField::Mirror2: return m_mirrors[1];
        case OptionField::Mirror3: return m_mirrors[2];
        case OptionField::DiskLimit: return m_diskLimit;
        case OptionField::DayLimit: return m_dayLimit;
        // Fields that belong to other pages have no control here.
        default: return nullptr;
    }
}
