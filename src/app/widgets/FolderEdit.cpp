/*
 * Keeps a folder edit's CP932 bytes beside the text it shows, in two widget properties. FolderText
 * can then return the exact bytes for as long as the shown text is left as it was.
 */
#include "app/widgets/FolderEdit.h"

#include "platform/TextCodec.h"

#include <QLineEdit>
#include <QVariant>

namespace {

constexpr const char* kShownProperty = "kavornFolderShown";
constexpr const char* kBytesProperty = "kavornFolderCp932";

}  // namespace

void SetFolderText(QLineEdit* edit, const std::string& cp932) {
    const QString shown = QString::fromUtf8(TextCodec::ToFsName(cp932));
    edit->setText(shown);
    edit->setProperty(kShownProperty, shown);
    edit->setProperty(kBytesProperty, QByteArray::fromStdString(cp932));
}

std::string FolderText(const QLineEdit* edit) {
    const QString text = edit->text();
    // Only text that differs from what SetFolderText showed goes back through FromFsName, so an
    // untouched name that cannot be shown exactly still returns its original bytes.
    if (text == edit->property(kShownProperty).toString()) return edit->property(kBytesProperty).toByteArray().toStdString();
    return TextCodec::FromFsName(text.toStdString());
}
