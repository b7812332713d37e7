/*
 * Both browse functions open the same directory dialog and differ only in how the chosen name
 * becomes CP932; AcceptChosenFolder then applies the size rule.
 */
#include "app/widgets/BrowseForFolder.h"

#include "app/widgets/QtText.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

namespace {

QString ChooseFolder(QWidget* parent) {
    // Starts in the process's current directory; an empty result means the dialog was cancelled.
    return QFileDialog::getExistingDirectory(parent, QString(), QDir::currentPath(), QFileDialog::ShowDirsOnly);
}

}  // namespace

int AcceptChosenFolder(const std::string& chosenCp932, std::string& path, std::size_t bufferSize) {
    // One byte is kept free: with bufferSize 260, a name of up to 259 bytes fits.
    if (chosenCp932.size() >= bufferSize) return 1;
    path = chosenCp932;
    return 0;
}

int BrowseForFolder(std::string& path, std::size_t bufferSize, QWidget* parent) {
    const QString chosen = ChooseFolder(parent);
    if (chosen.isEmpty()) return 1;
    auto cp932 = Cp932(chosen);
    // A name that CP932 cannot represent gives no value and counts as cancelled.
    if (!cp932) return 1;
    return AcceptChosenFolder(*cp932, path, bufferSize);
}

int BrowseForAnyFolder(std::string& path, std::size_t bufferSize, QWidget* parent) {
    const QString chosen = ChooseFolder(parent);
    if (chosen.isEmpty()) return 1;
    return AcceptChosenFolder(TextCodec::FromFsName(QFile::encodeName(chosen).toStdString()), path, bufferSize);
}
