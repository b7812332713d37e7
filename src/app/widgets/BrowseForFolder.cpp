#include "app/widgets/BrowseForFolder.h"

#include "ui/QtText.h"

#include <QDir>
#include <QFileDialog>

int AcceptChosenFolder(const std::string& chosenCp932, std::string& path, std::size_t bufferSize) {
    if (chosenCp932.size() >= bufferSize) return 1;
    path = chosenCp932;
    return 0;
}

int BrowseForFolder(std::string& path, std::size_t bufferSize, QWidget* parent) {
    QString chosen = QFileDialog::getExistingDirectory(parent, QString(), QDir::currentPath(), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return 1;
    // A folder whose name CP932 cannot hold cannot be stored.
    auto cp932 = Cp932(chosen);
    if (!cp932) return 1;
    return AcceptChosenFolder(*cp932, path, bufferSize);
}
