/*
 * Opens the file that FindHelpFile locates, as a local URL with the topic as fragment; an empty
 * path means there is no help file and returns false.
 */
#include "app/widgets/OpenHelpFile.h"

#include "app/HelpFile.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenHelpFile(const char* topic) {
    const std::string path = FindHelpFile();
    if (path.empty()) return false;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    if (topic) url.setFragment(QString::fromLatin1(topic));
    return QDesktopServices::openUrl(url);
}
