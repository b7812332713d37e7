/*
 * Paints a tile's status box or picture and turns left clicks into screen selection. Lamp images
 * are drawn once into a shared table that status boxes read; both roles take their lamp or fill
 * from LookOfLiveTile, and a click swaps the selected-screen value of its table and announces the
 * old and new screen.
 */
#include "video/widgets/PicStatic.h"

#include "app/Settings.h"
#include "video/ScreenSelection.h"
#include "video/widgets/CameraView.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor kDarkGrey(17, 17, 17);
const QColor kDarkBlue(0, 0, 204);

// Indexed by the Lamp value cast to int, so LampImage expects one of the four lamps.
QImage g_lamps[4];

// A 19 x 19 lamp on the tile background: a circle inset 1.5 pixels with a grey rim, shaded from a
// lighter centre near the upper left to a darker edge.
QImage DrawLamp(const QColor& colour) {
    QImage pixmap(19, 19, QImage::Format_RGB32);
    pixmap.fill(kDarkGrey);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(7, 7), 10);
    glow.setColorAt(0.0, colour.lighter(170));
    glow.setColorAt(1.0, colour.darker(130));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(glow);
    p.drawEllipse(QRectF(1.5, 1.5, 16, 16));
    return pixmap;
}

LiveTileInput InputOf(int) { return LiveTileInput{}; }

}  // namespace

CPicStatic::CPicStatic(Table table, Role role, int screen, QWidget* parent)
    : QFrame(parent), m_table(table), m_role(role), m_screen(screen) {
    // Pictures get a thin sunken border, status boxes a thicker raised one.
    if (role == Role::Picture) {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(2);
    }
    // Both paint paths fill the whole contents and then draw the frame, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CPicStatic::~CPicStatic() = default;

void CPicStatic::LoadLamps() {
    // Repeated calls, one per grid built, return here without redrawing.
    if (g_bLampsLoaded) return;
    g_lamps[static_cast<int>(Lamp::Grey)] = DrawLamp(QColor(128, 128, 128));
    g_lamps[static_cast<int>(Lamp::Blue)] = DrawLamp(QColor(30, 80, 255));
    g_lamps[static_cast<int>(Lamp::Green)] = DrawLamp(QColor(20, 200, 40));
    g_lamps[static_cast<int>(Lamp::Red)] = DrawLamp(QColor(240, 20, 20));
    g_bLampsLoaded = 1;
}

const QImage& CPicStatic::LampImage(Lamp lamp) { return g_lamps[static_cast<int>(lamp)]; }

int CPicStatic::FindSlot() const {
    const bool liveShown = g_Settings.g_nCurrentView == 0;
    // A live tile counts only while view 0 is current, a playback tile only while another view is.
    if ((m_table == Table::Live) != liveShown) return -1;
    return m_screen >= 0 && m_screen < 16 ? m_screen : -1;
}

void CPicStatic::OnLButtonDown() {
    const int i = FindSlot();
    if (i == -1) return;
    std::atomic<int>& selection = m_table == Table::Live ? g_nSelectedLiveScreen : g_nSelectedPlayScreen;
    // exchange reads the old selection and writes the new one in one step; e.g. with screen 2
    // selected, a click on tile 5 emits selected(2, 5).
    const int previous = selection.exchange(i);
    emit selected(previous, i);
}

void CPicStatic::OnLButtonDblClk() {}

void CPicStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonDown();
    QFrame::mousePressEvent(event);
}

void CPicStatic::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonDblClk();
    QFrame::mouseDoubleClickEvent(event);
}

void CPicStatic::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_role == Role::Status) PaintStatus(p);
    else PaintPicture(p);
    drawFrame(&p);
}

void CPicStatic::PaintStatus(QPainter& p) {
    p.fillRect(contentsRect(), kDarkGrey);
    // Playback status boxes, and any box painted before LoadLamps, stay plain dark grey.
    if (!g_bLampsLoaded || m_table != Table::Live) return;
    const LiveTileLook look = LookOfLiveTile(InputOf(m_screen));
    p.drawImage(contentsRect().topLeft() + QPoint(8, 0), LampImage(look.lamp));
}

void CPicStatic::PaintPicture(QPainter& p) {
    const QRect area = contentsRect();
    const LiveTileLook look = LookOfLiveTile(InputOf(m_screen));
    switch (look.fill) {
        case TileFill::DarkGrey: p.fillRect(area, kDarkGrey); break;
        case TileFill::DarkBlue: p.fillRect(area, kDarkBlue); break;
        case TileFill::Black: p.fillRect(area, Qt::black); break;
        case TileFill::Picture: p.fillRect(area, Qt::black); break;
    }
}
