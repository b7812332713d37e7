#pragma once
// Answers the modal dialogs that a test step opens: records each message box's caption,
// text and icon, then closes it with OK; a file dialog gets the path set by
// AnswerFileDialogs (cancelled while it is empty).

#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include <vector>

class ModalCatcher : public QObject {
public:
    struct Box {
        QString title, text;
        QMessageBox::Icon icon;
    };

    ModalCatcher();

    const std::vector<Box>& Boxes() const { return m_boxes; }
    // Texts of the boxes seen so far.
    QStringList Texts() const;
    void Clear() { m_boxes.clear(); }
    void AnswerFileDialogs(const QString& path) { m_filePath = path; }
    int FileDialogs() const { return m_fileDialogs; }

private:
    void Poll();

    QTimer m_timer;
    std::vector<Box> m_boxes;
    QString m_filePath;
    int m_fileDialogs = 0;
};
