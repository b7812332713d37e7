#pragma once
// A label that shows a link: underlined, blue, orange while the pointer is over it,
// opened when clicked (a text without ':' is taken as a mail address).

#include <QColor>
#include <QLabel>

class CLinkStatic : public QLabel {
    Q_OBJECT
public:
    static inline const QColor kNormalColour{0, 0, 255};
    static inline const QColor kHoverColour{255, 128, 0};

    explicit CLinkStatic(const QString& text, QWidget* parent = nullptr);

    // What a click on a label with this text opens.
    static QString LinkTarget(const QString& text);

    bool IsPressed() const { return m_bPressed; }
    QColor TextColour() const { return m_colour; }

signals:
    void opened(const QString& target);

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void SetColour(const QColor& colour);

    bool m_bPressed = false;
    QColor m_colour = kNormalColour;
};
