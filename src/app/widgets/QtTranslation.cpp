/*
 * Loads Qt's own Japanese catalogue from Qt's translations folder and installs it; if either step
 * fails, the translator is deleted again.
 */
#include "app/widgets/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtJapanese(QCoreApplication& app) {
    // Parented to app, so an installed translator lives as long as the application does.
    auto* translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder) ||
        !QCoreApplication::installTranslator(translator)) {
        qWarning("Qt's Japanese texts (qtbase_ja.qm) are not in %s", qPrintable(folder));
        delete translator;
        return false;
    }
    return true;
}
