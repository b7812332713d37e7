#pragma once
// Qt's own texts (file dialogs, message box buttons, the edit fields' context menu) in
// Japanese, as the rest of the program, whatever the machine's locale.

class QCoreApplication;

// Loads Qt's Japanese translation into app; false (with a warning on stderr) when the
// translation files are not installed, and Qt's texts stay in English.
bool InstallQtJapanese(QCoreApplication& app);
