#pragma once
// Answers the modal dialogs that a test step opens: records each message box's caption,
// text and icon, then closes it with the next answer queued by Answer, else with the button
// set by AnswerBoxes (OK unless set); a file dialog gets the path set by AnswerFileDialogs
// (cancelled while it is empty).

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

class ModalCatcher : public QObject {
public:
    struct Box {
        QString title, text;
        QMessageBox::Icon icon;
        bool onTop;  // kept above the other windows
        bool plain;  // its text shown as plain text, never as markup
    };

    ModalCatcher();

    const std::vector<Box>& Boxes() const { return m_boxes; }
    // Texts of the boxes seen so far.
    QStringList Texts() const;
    void Clear() { m_boxes.clear(); }
    void AnswerFileDialogs(const QString& path) { m_filePath = path; }
    void AnswerBoxes(QMessageBox::StandardButton button) { m_boxButton = button; }
    // The button that closes the next message box (in turn, for several).
    void Answer(QMessageBox::StandardButton button) { m_answers.push_back(button); }
    int FileDialogs() const { return m_fileDialogs; }

private:
    void Poll();

    QTimer m_timer;
    std::vector<Box> m_boxes;
    std::deque<QMessageBox::StandardButton> m_answers;
    QString m_filePath;
    QMessageBox::StandardButton m_boxButton = QMessageBox::Ok;
    int m_fileDialogs = 0;
};

// Runs step on the next modal dialog of type Dialog once it is the active modal
// window (for dialogs that a command opens and runs itself).
template <class Dialog>
void OnModalDialog(std::function<void(Dialog&)> step) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        auto* dlg = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        step(*dlg);
    });
    poll->start(5);
}
