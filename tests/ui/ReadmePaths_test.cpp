// The README's "menu → item" and "page → button" paths name what the main window has.
#include "app/Config.h"
#include "app/widgets/FrameTargets.h"
#include "support/TestEnvironment.h"
#include "support/widgets/ModalCatcher.h"
#include "ui/CtlBar.h"
#include "ui/DravelinView.h"
#include "ui/MainFrame.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace {

// "オプション設定(&O)", "カメラ登録（&C）", "設定を保存\tCtrl+S", "アナログ&&USB", "バージョン情報(&A)..."
// as the README writes them.
QString Shown(QString text) {
    text = text.section('\t', 0, 0);
    text.remove(QRegularExpression(QStringLiteral("[(（]&.[)）]")));
    if (text.endsWith(QStringLiteral("..."))) text.chop(3);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove('&');
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text.trimmed();
}

class ReadmePathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(CConfig::SettingsPath());
        g_FrameTargets = {};
        CConfig().Load();
        m_frame = std::make_unique<CMainFrame>();
        for (QAction* menu : m_frame->menuBar()->actions())
            for (QAction* item : menu->menu()->actions())
                if (!item->isSeparator()) m_places[Shown(menu->text())].insert(Shown(item->text()));
        for (int i = 0; i < theCtlBar->PageTab()->count(); ++i) {
            std::set<QString>& texts = m_places[Shown(theCtlBar->PageTab()->tabText(i))];
            for (QAbstractButton* button : theCtlBar->Page(i)->findChildren<QAbstractButton*>())
                texts.insert(Shown(button->text()));
            for (QGroupBox* box : theCtlBar->Page(i)->findChildren<QGroupBox*>()) texts.insert(Shown(box->title()));
        }
    }
    void TearDown() override {
        m_frame.reset();
        g_FrameTargets = {};
        std::filesystem::remove_all(CConfig::SettingsPath());
    }

    ModalCatcher m_modals;
    std::unique_ptr<CMainFrame> m_frame;
    std::map<QString, std::set<QString>> m_places;  // menu or page: its items or buttons
};

}  // namespace

TEST_F(ReadmePathsTest, EveryPathNamesAMenuItemOrAPageButton) {
    const QString readme = QString::fromStdString(testenv::ReadFile(testenv::SourceDir() + "/README.md"));
    ASSERT_FALSE(readme.isEmpty()) << "README.md not found in the source folder";
    // A path is two names joined by an arrow; a name ends at a space or a punctuation mark.
    static const QRegularExpression path(QStringLiteral("([^\\s`*(),;:.、。「」]+) → ([^\\s`*(),;:.、。「」]+)"));
    int paths = 0;
    for (auto match = path.globalMatch(readme); match.hasNext();) {
        const auto m = match.next();
        const QString where = m.captured(1), what = m.captured(2);
        ++paths;
        const auto place = m_places.find(where);
        if (place == m_places.end()) {
            ADD_FAILURE() << "README names " << where.toStdString() << " → " << what.toStdString()
                          << ", but no menu or page is called " << where.toStdString();
            continue;
        }
        EXPECT_TRUE(place->second.count(what))
            << "README names " << where.toStdString() << " → " << what.toStdString() << ", which "
            << where.toStdString() << " does not hold";
    }
    EXPECT_GT(paths, 0) << "README names no menu path";
}

TEST_F(ReadmePathsTest, TheReadTextsAreThoseOfTheWindow) {
    // The names as the README writes them, against what the window shows.
    EXPECT_TRUE(m_places[QStringLiteral("設定")].count(QStringLiteral("オプション設定")));
    EXPECT_TRUE(m_places[QStringLiteral("登録")].count(QStringLiteral("カメラ登録")));
    EXPECT_TRUE(m_places[QStringLiteral("ファイル")].count(QStringLiteral("設定を保存")));
    EXPECT_TRUE(m_places[QStringLiteral("ヘルプ")].count(QStringLiteral("バージョン情報")));
    EXPECT_TRUE(m_places[QStringLiteral("ネットワーク")].count(QStringLiteral("追加")));
    EXPECT_TRUE(m_places.count(QStringLiteral("アナログ&USB")));
    EXPECT_FALSE(m_places[QStringLiteral("設定")].count(QStringLiteral("カメラ登録")));
}
