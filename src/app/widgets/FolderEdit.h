#pragma once
// Folder paths in edit fields, for folders of any name: shown as the file system names
// them, read back as the CP932 text the settings keep, where a name's characters that
// CP932 cannot hold travel as TextCodec's user-defined characters (ToFsName/FromFsName).

#include <string>

class QLineEdit;

void SetFolderText(QLineEdit* edit, const std::string& cp932);
// The edit's folder in CP932. Text left as SetFolderText showed it gives back the same
// bytes, also for a name that is no UTF-8 and so cannot be shown exactly.
std::string FolderText(const QLineEdit* edit);
