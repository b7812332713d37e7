/*
 * Draws a tile caption as a plain QLabel, or, when the colour rule gives colours, fills the
 * contents, draws the centred text itself and then the frame.
 */
#include "video/screens/widgets/CaptionLabel.h"

#include "app/widgets/PlainText.h"

#include <QPainter>

CCaptionLabel::CCaptionLabel(ColourRule colours, QWidget* parent) : QLabel(parent), m_colours(std::move(colours)) {
    AsPlainText(this);  // camera and file names
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void CCaptionLabel::paintEvent(QPaintEvent* event) {
    // An empty rule counts as nullopt; a set rule is called on every paint.
    const auto colours = m_colours ? m_colours() : std::nullopt;
    if (!colours) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.fillRect(contentsRect(), colours->background);
    p.setPen(colours->text);
    p.drawText(contentsRect(), Qt::AlignHCenter | Qt::AlignTop, text());
    drawFrame(&p);
}
