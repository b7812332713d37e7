// Qt's own dialogs and menus speak Japanese, as the program's own texts do.

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Gathers the text of each shown push button anywhere under the dialog, in findChildren order.
// Buttons the dialog holds but keeps hidden are skipped, so they cannot make a text look present.
QStringList ButtonTexts(const QWidget& dialog) {
    QStringList texts;
    for (const QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->isVisible()) texts << b->text();
    return texts;
}

}  // namespace

TEST(QtTranslation, FileDialogsAreInJapanese) {
    // Both accept modes are checked because each has its own accept button. The open case is made
    // a directory-only chooser, so its accept button is expected to carry the choose text rather
    // than an open text.
    for (QFileDialog::AcceptMode mode : {QFileDialog::AcceptSave, QFileDialog::AcceptOpen}) {
        QFileDialog dialog(nullptr, QStringLiteral("Vesk Kavorn v2.08"));
        // Forces Qt's own widget dialog, so its buttons and labels are child widgets that
        // findChildren can reach and their texts come from Qt's translations.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(mode);
        if (mode == QFileDialog::AcceptOpen) {
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
        }
        // Must come before ButtonTexts: isVisible stays false until the dialog is shown, and every
        // button would then be skipped.
        dialog.show();
        const QStringList buttons = ButtonTexts(dialog);
        SCOPED_TRACE(buttons.join(QLatin1Char('|')).toStdString());
        EXPECT_TRUE(buttons.contains(QString::fromUtf8("キャンセル")));
        EXPECT_FALSE(buttons.contains(QStringLiteral("Cancel")));
        // The expected accept text includes its '&' mnemonic, because QAbstractButton::text
        // returns it as set.
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(mode == QFileDialog::AcceptSave ? "保存(&S)" : "選択(&C)")));
        auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        ASSERT_NE(lookIn, nullptr);
        EXPECT_NE(lookIn->text(), QStringLiteral("Look in:"));
        // ASSERT_NE above ends the whole test, not just this pass of the loop, if Qt's dialog has
        // no child with that object name.
        EXPECT_FALSE(lookIn->text().contains(QLatin1String("Look")));
    }
}

TEST(QtTranslation, MessageBoxButtonsAndContextMenusAreInJapanese) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Vesk Kavorn v2.08"), QString::fromUtf8("よろしいですか？"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.show();
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("キャンセル"));

    QLineEdit edit;
    // createStandardContextMenu hands the new menu to the caller, and the unique_ptr deletes it
    // when the test ends.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList actions;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) actions << a->text();
    SCOPED_TRACE(actions.join(QLatin1Char('|')).toStdString());
    // startsWith leaves room for anything Qt adds after the word, such as a mnemonic or a
    // shortcut.
    EXPECT_TRUE(actions.first().startsWith(QString::fromUtf8("元に戻す")));
    EXPECT_TRUE(std::any_of(actions.begin(), actions.end(), [](const QString& t) { return t.startsWith(QString::fromUtf8("貼り付け")); }));
    // Joining every action text checks that none of them still holds the untranslated word.
    EXPECT_FALSE(actions.join(QLatin1Char('|')).contains(QLatin1String("Paste")));
}
