/*
 * Paints the toolbar, button and tab icons in code. Draw gives each icon a transparent square
 * pixmap with antialiasing, runs a painting function over it and wraps the result in a QIcon.
 * Small helpers draw the shared shapes at a given place: a camera body with a lens, a monitor, a
 * hub, a map sheet and bold centred text. The layout icons are drawn from CalcPaneRects, so they
 * match the screen grid. The public functions choose a picture by index or tab, and in MainButton
 * an index without a case gives a blank icon.
 */
#include "app/widgets/ToolbarImages.h"

#include "video/screens/GridLayout.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace ToolbarImages {

namespace {

// Shared colours for outlines, blue fills, green fills and orange accents.
const QColor kInk(40, 48, 64);
const QColor kBlue(40, 96, 200);
const QColor kGreen(40, 150, 70);
const QColor kOrange(230, 140, 30);

QIcon Draw(int size, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    // The painter is ended before the pixmap is handed to QIcon, so the drawing is complete in it.
    p.end();
    return QIcon(pixmap);
}

// A folded map with a pin, 16 x 16.
void MapSheet(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(240, 230, 190));
    // Eight points go up and down along the top and bottom edges to give the look of folds.
    p.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(6, 1), QPointF(10, 3), QPointF(15, 1), QPointF(15, 13),
                             QPointF(10, 15), QPointF(6, 13), QPointF(1, 15)}));
    p.setBrush(QColor(220, 40, 40));
    p.drawEllipse(QPointF(8, 7), 2, 2);
}

// A layout drawn from the grid's own rectangles.
void Layout(QPainter& p, int screens) {
    PaneRects rects = CalcPaneRects({screens, 1, 0, 0, 20, 20});
    // Antialiasing is off so that the one-pixel pane edges fall on whole pixels instead of
    // blurring.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(120, 170, 230));
    for (const PaneRect& r : rects) {
        // A rectangle whose right and bottom are both 0 is not drawn.
        if (r.right == 0 && r.bottom == 0) continue;
        // Each rectangle is moved 2 pixels right and down inside the 24 pixel icon.
        p.drawRect(2 + r.left, 2 + r.top, r.right - r.left, r.bottom - r.top);
    }
}

void Camera(QPainter& p, QRectF body, const QColor& colour) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(colour);
    p.drawRoundedRect(body, 2, 2);
    // The lens diameter is 70% of the body height; for example, a body 10 high gives a lens of
    // radius 3.5, with a highlight of radius about 0.44 moved about 1.17 up and to the left.
    const qreal lens = body.height() * 0.7;
    p.setBrush(QColor(20, 20, 30));
    p.drawEllipse(QPointF(body.center().x(), body.center().y()), lens / 2, lens / 2);
    p.setBrush(QColor(230, 240, 255));
    p.drawEllipse(QPointF(body.center().x() - lens / 6, body.center().y() - lens / 6), lens / 8, lens / 8);
}

void Monitor(QPainter& p, QRectF screen, bool notebook) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(70, 120, 190));
    p.drawRect(screen);
    p.setBrush(QColor(180, 180, 190));
    // A notebook gets a base 2 pixels wider than the screen on each side; a desktop gets a neck
    // and a foot under the screen.
    if (notebook) {
        p.drawRect(QRectF(screen.left() - 2, screen.bottom() + 1, screen.width() + 4, 4));
    } else {
        p.drawRect(QRectF(screen.center().x() - 2, screen.bottom(), 4, 3));
        p.drawRect(QRectF(screen.center().x() - 6, screen.bottom() + 3, 12, 2));
    }
}

void Hub(QPainter& p, const QColor& colour) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(colour);
    p.drawRect(QRectF(2, 9, 20, 8));
    p.setBrush(kGreen);
    // Four port squares 4.5 apart, at x = 4, 8.5, 13 and 17.5.
    for (int i = 0; i < 4; ++i) p.drawRect(QRectF(4 + 4.5 * i, 12, 2.5, 2.5));
}

void Text(QPainter& p, const QRectF& r, const QString& text, int pixels, const QColor& colour) {
    QFont f = p.font();
    // The size is set in pixels, so the text keeps the same size in the pixmap whatever the
    // screen's resolution.
    f.setPixelSize(pixels);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

}  // namespace

// Each index has its own picture; indices 2 and 11 have no case and stay blank.
QIcon MainButton(int index) {
    return Draw(24, [index](QPainter& p) {
        switch (index) {
            case 0: {  // save: a disk
                p.setPen(QPen(kInk, 1));
                p.setBrush(kBlue);
                p.drawRect(QRectF(3, 3, 18, 18));
                p.setBrush(Qt::white);
                p.drawRect(QRectF(6, 3, 12, 7));
                p.setBrush(QColor(200, 200, 210));
                p.drawRect(QRectF(7, 14, 10, 7));
                break;
            }
            case 1:  // JPEG: a picture with a mountain
                p.setPen(QPen(kInk, 1));
                p.setBrush(QColor(150, 200, 240));
                p.drawRect(QRectF(2, 4, 20, 16));
                p.setBrush(kGreen);
                p.drawPolygon(QPolygonF({QPointF(3, 19), QPointF(10, 10), QPointF(15, 16), QPointF(18, 13), QPointF(21, 19)}));
                p.setBrush(kOrange);
                p.drawEllipse(QPointF(17, 8), 2, 2);
                break;
            // Indices 3 to 9 show the layouts for 1, 4, 9, 16, 6, 10 and 13 screens.
            case 3: Layout(p, 1); break;
            case 4: Layout(p, 4); break;
            case 5: Layout(p, 9); break;
            case 6: Layout(p, 16); break;
            case 7: Layout(p, 6); break;
            case 8: Layout(p, 10); break;
            case 9: Layout(p, 13); break;
            case 10: {  // full screen: four arrows to the corners
                p.setPen(QPen(kInk, 2));
                p.drawRect(QRectF(7, 7, 10, 10));
                const QPointF corners[4] = {{3, 3}, {21, 3}, {3, 21}, {21, 21}};
                for (QPointF c : corners) {
                    // Each corner's line ends at the nearest corner of the inner square; for
                    // example, (21, 3) joins (17, 7).
                    QPointF inner(c.x() < 12 ? 7 : 17, c.y() < 12 ? 7 : 17);
                    p.drawLine(c, inner);
                }
                break;
            }
            case 12:  // control bar: a window with a dark left bar
                p.setPen(QPen(kInk, 1));
                p.setBrush(Qt::white);
                p.drawRect(QRectF(2, 3, 20, 18));
                p.setBrush(QColor(17, 17, 17));
                p.drawRect(QRectF(2, 3, 7, 18));
                break;
            case 13:  // event list: lines with marks
                p.setPen(QPen(kInk, 1));
                p.setBrush(Qt::white);
                p.drawRect(QRectF(3, 2, 18, 20));
                for (int i = 0; i < 4; ++i) {
                    p.setBrush(i == 1 ? QColor(220, 40, 40) : kBlue);
                    p.drawRect(QRectF(5, 5 + 4 * i, 2.5, 2.5));
                    p.drawLine(QPointF(10, 6.2 + 4 * i), QPointF(19, 6.2 + 4 * i));
                }
                break;
            case 14:  // FTP: an upload arrow
                p.setPen(Qt::NoPen);
                p.setBrush(kGreen);
                p.drawPolygon(QPolygonF({QPointF(12, 2), QPointF(20, 10), QPointF(15, 10), QPointF(15, 15), QPointF(9, 15),
                                         QPointF(9, 10), QPointF(4, 10)}));
                Text(p, QRectF(0, 14, 24, 10), QStringLiteral("FTP"), 8, kInk);
                break;
            case 15: {  // SNTP: a clock
                p.setPen(QPen(kInk, 1.5));
                p.setBrush(Qt::white);
                p.drawEllipse(QPointF(12, 12), 9, 9);
                p.drawLine(QPointF(12, 12), QPointF(12, 6));
                p.drawLine(QPointF(12, 12), QPointF(16, 14));
                break;
            }
            default: break;
        }
    });
}

QIcon CameraButton(int index) {
    return Draw(24, [index](QPainter& p) {
        Camera(p, QRectF(0.5, 7, 11, 10), QColor(200, 205, 215));
        // Numbers of 10 and above use 9 pixels instead of 11 so that two digits fit; index 9 shows
        // "10".
        Text(p, QRectF(10, 4, 14, 16), QString::number(index + 1), index + 1 >= 10 ? 9 : 11, kBlue);
    });
}

QIcon MapIconButton(int index) {
    return Draw(24, [index](QPainter& p) {
        // Indices 0 to 5 are cameras in six body colours, 6 is a USB camera, 7 a brown camera, 8
        // and 9 a light and a dark hub; from 10 up a monitor, a notebook for 10 and 11, with a "2"
        // for 11 and 13.
        if (index < 6) {
            static const QColor colours[6] = {QColor(220, 220, 225), QColor(60, 60, 70), QColor(240, 230, 200),
                                              QColor(200, 220, 240), QColor(230, 200, 200), QColor(200, 230, 200)};
            Camera(p, QRectF(3, 7, 18, 11), colours[index]);
        } else if (index == 6) {
            Camera(p, QRectF(5, 5, 14, 14), QColor(240, 240, 240));
            Text(p, QRectF(0, 16, 24, 8), QStringLiteral("USB"), 7, kInk);
        } else if (index == 7) {
            Camera(p, QRectF(3, 7, 18, 11), QColor(180, 150, 110));
        } else if (index == 8 || index == 9) {
            Hub(p, index == 8 ? QColor(220, 220, 225) : QColor(90, 90, 100));
        } else {
            Monitor(p, QRectF(5, 5, 14, 10), index == 10 || index == 11);
            if (index == 11 || index == 13) Text(p, QRectF(14, 0, 10, 10), QStringLiteral("2"), 8, kOrange);
        }
    });
}

QIcon MapRowIcon() {
    return Draw(24, [](QPainter& p) {
        // Scaling by 1.5 spreads the 16 pixel map sheet over the 24 pixel icon.
        p.scale(1.5, 1.5);
        MapSheet(p);
    });
}

QIcon TabIcon(Tab tab) {
    return Draw(16, [tab](QPainter& p) {
        switch (tab) {
            case Tab::CameraView:
            // CameraView and Network share one camera picture; only Network is drawn green.
            case Tab::Network: Camera(p, QRectF(1, 4, 14, 9), tab == Tab::Network ? QColor(120, 200, 120) : QColor(200, 205, 215)); break;
            case Tab::Analog: Camera(p, QRectF(1, 4, 14, 9), QColor(180, 150, 110)); break;
            // PlayView and Playback share the green play triangle.
            case Tab::PlayView:
            case Tab::Playback:
                p.setPen(Qt::NoPen);
                p.setBrush(kGreen);
                p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(14, 8), QPointF(4, 14)}));
                break;
            case Tab::Ftp:
                p.setPen(Qt::NoPen);
                p.setBrush(kBlue);
                p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(14, 7), QPointF(10, 7), QPointF(10, 14), QPointF(6, 14),
                                         QPointF(6, 7), QPointF(2, 7)}));
                break;
            case Tab::MapView:
            // MapView and Map share the map sheet, drawn at its own 16 pixel size.
            case Tab::Map: MapSheet(p); break;
        }
    });
}

}  // namespace ToolbarImages
