/*
 * Makes a label act as a link: underline, hand cursor, a button-coloured fill, and a text colour
 * switched between normal and hover through the palette. A left press sets m_bPressed; the release
 * opens the link only if it lands inside the label, emitting opened first.
 */
#include "app/widgets/LinkStatic.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

CLinkStatic::CLinkStatic(const QString& text, QWidget* parent) : QLabel(text, parent) {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    SetColour(kNormalColour);
}

QString CLinkStatic::LinkTarget(const QString& text) {
    if (text.isEmpty() || !text.contains(QLatin1Char(':'))) return QStringLiteral("mailto:") + text;
    return text;
}

void CLinkStatic::SetColour(const QColor& colour) {
    m_colour = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
    update();
}

void CLinkStatic::enterEvent(QEnterEvent*) { SetColour(kHoverColour); }

void CLinkStatic::leaveEvent(QEvent*) {
    // While pressed the hover colour stays, so dragging out and back keeps the link lit until the
    // release.
    if (!m_bPressed) SetColour(kNormalColour);
}

void CLinkStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_bPressed = true;
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_bPressed) return;
    m_bPressed = false;
    // A release inside opens the link and keeps the hover colour, since the pointer is still over
    // the label; a release outside only restores the normal colour.
    if (rect().contains(event->position().toPoint())) {
        const QString target = LinkTarget(text());
        emit opened(target);
        QDesktopServices::openUrl(QUrl(target));
        return;
    }
    SetColour(kNormalColour);
}
