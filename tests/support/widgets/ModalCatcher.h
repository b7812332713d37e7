#pragma once
// Answers the message boxes that a test step opens: records each box's caption, text
// and icon, then closes it with OK.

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

private:
    void Poll();

    QTimer m_timer;
    std::vector<Box> m_boxes;
};
