/*
 * Polls the active modal widget every 10 ms. A visible file dialog is handled first; otherwise a
 * visible message box is recorded and closed with the front of the answer queue, or with the
 * default button when the queue is empty.
 */
#include "support/widgets/ModalCatcher.h"

#include <QApplication>
#include <QFileDialog>

// The timer fires only while an event loop runs, such as the one inside a modal exec, so dialogs
// are caught from within their own loop.
ModalCatcher::ModalCatcher() {
    connect(&m_timer, &QTimer::timeout, this, &ModalCatcher::Poll);
    m_timer.start(10);
}

QStringList ModalCatcher::Texts() const {
    QStringList texts;
    for (const Box& b : m_boxes) texts << b.text;
    return texts;
}

void ModalCatcher::Poll() {
    if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); files && files->isVisible()) {
        ++m_fileDialogs;
        if (m_filePath.isEmpty()) {
            files->reject();
        } else {
            files->selectFile(m_filePath);
            // Accepting through the meta-object system runs the dialog's own accept, with the
            // selected file.
            QMetaObject::invokeMethod(files, "accept");
        }
        // Returning here keeps the same tick from also handling a message box.
        return;
    }
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    m_boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                       box->textFormat() == Qt::PlainText});
    QMessageBox::StandardButton answer = m_boxButton;
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    box->done(answer);
}
