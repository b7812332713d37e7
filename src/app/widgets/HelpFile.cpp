/*
 * Opens Kavorn.html from the program folder through the desktop's URL handler, with the topic as
 * the URL fragment. A missing file returns false before anything is launched.
 */
#include "app/widgets/HelpFile.h"

#include "platform/ProgramDir.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool OpenHelpFile(const char* topic) {
    const QString path = QString::fromStdString(ProgramDir::FsJoin("Kavorn.html"));
    if (!QFileInfo(path).isFile()) return false;
    QUrl url = QUrl::fromLocalFile(path);
    if (topic) url.setFragment(QString::fromLatin1(topic));
    return QDesktopServices::openUrl(url);
}
