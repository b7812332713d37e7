/*
 * Runs a modal JPEG save dialog and returns 0 with the chosen path in CP932, or 1 on cancel,
 * another kind or an unusable path.
 */
#include "video/screens/widgets/SelectSaveFile.h"

#include "app/AppNames.h"
#include "app/widgets/QtText.h"

#include <QFileDialog>

int SelectSaveFile(std::string& path, int kind) {
    if (kind != 1) return 1;
    QFileDialog dialog(nullptr, QString::fromUtf8(kAppTitle));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Jpeg Files(*.jpg)"));
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 1;
    std::optional<std::string> chosen = Cp932(dialog.selectedFiles().first());
    // A name CP932 cannot hold gives nullopt, and anything over 512 bytes is refused.
    if (!chosen || chosen->size() > 512) return 1;
    path = *chosen;
    return 0;
}
