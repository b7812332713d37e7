/*
 * Passes left-button presses and releases, and every mouse move, to the owning dialog core's area
 * handlers in widget pixels, and paints by rendering a whole image each time. Render draws the
 * core's snapshot stretched over the control, then each used area as a normalised rectangle ANDed
 * with its colour, then the area numbers on top. Without an owner the control stays black and
 * passes no mouse input on.
 */
#include "video/presets/widgets/SelStatic.h"

#include "video/presets/PreSetDlgCore.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// The default 320 x 240 size holds until SetOwner gives the real one.
CSelStatic::CSelStatic(QWidget* parent) : QWidget(parent) {
    setFixedSize(m_width, m_height);
    setCursor(Qt::CrossCursor);
}

void CSelStatic::SetOwner(CPreSetDlgCore* owner, int width, int height) {
    m_owner = owner;
    m_width = width;
    m_height = height;
    setFixedSize(width, height);
}

void CSelStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_owner) {
        QWidget::mousePressEvent(event);
        return;
    }
    // position() is floating point; toPoint rounds it to whole pixels for the core.
    const QPoint p = event->position().toPoint();
    m_owner->OnAreaPress(p.x(), p.y());
}

void CSelStatic::mouseMoveEvent(QMouseEvent* event) {
    // Moves are passed on with any button or none held, so the handler sees hovering as well as
    // drags.
    if (!m_owner) return;
    const QPoint p = event->position().toPoint();
    m_owner->OnAreaMove(p.x(), p.y());
}

void CSelStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_owner) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    m_owner->OnAreaRelease(p.x(), p.y());
}

QImage CSelStatic::Render() const {
    QImage canvas(m_width, m_height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    if (!m_owner) return canvas;
    QPainter p(&canvas);
    if (auto snapshot = m_owner->AreaSnapshot()) {
        // This QImage wraps the snapshot's pixels without copying them, so it is only used inside
        // this block, while snapshot still holds them.
        const QImage picture(snapshot->pixels.data(), snapshot->width, snapshot->height, snapshot->stride,
                             QImage::Format_RGB32);
        p.drawImage(QRect(0, 0, m_width, m_height), picture);
    }
    const AreaPicker& areas = m_owner->Areas();
    std::vector<std::pair<int, QRect>> shown;
    for (int i = 0; i < AreaPicker::kAreas; ++i) {
        const AreaPicker::Area& a = areas.At(i);
        if (!a.used) continue;
        // The corners are ordered, so a drag up or to the left gives the same rectangle: x1 200
        // and x2 50 give left 50 and right 200.
        const QRect r(QPoint(std::min(a.x1, a.x2), std::min(a.y1, a.y2)), QPoint(std::max(a.x1, a.x2), std::max(a.y1, a.y2)));
        shown.emplace_back(i, r);
    }
    // With AND, a pixel keeps only the colour's bits, so the picture stays visible through the
    // fill: a pixel (120, 80, 40) under green becomes (0, 80, 0).
    p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    for (const auto& [i, r] : shown) p.fillRect(r, i == areas.Current() ? QColor(0, 0, 204) : QColor(0, 255, 0));
    // Switched back before the text, since white ANDed with a pixel leaves it unchanged and the
    // numbers would not show.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(Qt::white);
    for (const auto& [i, r] : shown)
        p.drawText(QRect(r.left() + 4, r.top() + 4, 40, 20), Qt::AlignLeft | Qt::AlignTop, QString::number(i + 1));
    return canvas;
}

void CSelStatic::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Render());
}
