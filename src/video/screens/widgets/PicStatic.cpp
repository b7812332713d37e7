/*
 * Implements the tile widgets that paint a screen: in the picture role, the decoded frame with its
 * overlay or a state fill and text; in the status role, the lamp. A paint reads the screen record
 * through State(), derives the look with LookOfLiveTile, and holds the picture's shared_ptr for
 * the whole draw so its pixels stay valid. A click updates the shared selection and emits
 * selected, and a double click on a live picture opens the enlarged viewer. Resizing a picture
 * widget publishes its area to the screen, so that frames are decoded to cover it.
 */
#include "video/screens/widgets/PicStatic.h"

#include "app/Settings.h"
#include "app/widgets/QtText.h"
#include "video/network/CamSlotTable.h"
#include "video/screens/Div.h"
#include "video/screens/ScreenSelection.h"
#include "video/screens/ScreenState.h"
#include "video/screens/widgets/CameraView.h"
#include "video/screens/widgets/ViewDlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {

const QColor kDarkGrey(17, 17, 17);
const QColor kDarkBlue(0, 0, 204);

// Indexed by Lamp and filled once by LoadLamps.
QImage g_lamps[4];

// A 19 x 19 shaded disc on the status box's dark grey, lit from its upper left by the radial
// gradient.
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

LiveTileInput LiveInputOf(const ScreenState& screen) {
    LiveTileInput in;
    // Slot data is read only for a screen in use whose slot index is valid; otherwise connectError
    // and recordMode keep their defaults.
    in.free = screen.freeMark.load() == ScreenState::kFree;
    const ScreenSize size = screen.ImageSize();
    in.imageWidth = size.width;
    in.imageHeight = size.height;
    in.liveState = screen.liveState.load();
    const int slot = screen.slotIndex.load();
    if (!in.free && CCamSlotTable::IsIndex(slot)) {
        const CAMSLOT& s = (*g_CamSlot)[slot];
        in.connectError = s.connectError.load() == 1;
        in.recordMode = s.config.recordMode;
    }
    return in;
}

// ScreenRect's right and bottom are exclusive while QRect's corner point is inclusive, hence the
// -1: {0, 0, 10, 10} becomes a 10 x 10 QRect.
QRect ToQRect(const ScreenRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// White text, left and top aligned in box, cut with an ellipsis when it does not fit.
void DrawTileText(QPainter& p, const QRect& box, const QString& text) {
    // An empty or negative box draws nothing.
    if (box.width() <= 0 || box.height() <= 0) return;
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, p.fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
}

// The picture stretched over area, with the zones ANDed into it and the overlay texts.
void DrawPicture(QPainter& p, const QRect& area, const ScreenPicture& picture, bool withTime) {
    // Wraps the pixels without copying; the caller's reference keeps them alive until drawImage
    // ends.
    QImage image(picture.Bits(), picture.width, picture.height, picture.stride, QImage::Format_RGB32);
    p.drawImage(area, image);
    const ScreenOverlay& overlay = picture.overlay;
    const int w = area.width(), h = area.height();
    // Zones need a nonzero picture size, which is the divisor when scaling.
    if (!overlay.zoneFills.empty() && picture.imageWidth > 0 && picture.imageHeight > 0) {
        p.save();
        // ANDing with the zone colour keeps only the channels the colour has; for example,
        // kZoneBlue clears each covered pixel's red.
        p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        for (const ScreenOverlay::ZoneFill& zone : overlay.zoneFills) {
            const auto sx = [&](int x) { return static_cast<int>(static_cast<long long>(x) * w / picture.imageWidth); };
            const auto sy = [&](int y) { return static_cast<int>(static_cast<long long>(y) * h / picture.imageHeight); };
            // Zones are in picture coordinates and scale to the area: with a 640-wide picture in a
            // 320-wide area, x 100 lands at 50. The exclusive right and bottom take the -1.
            const QRect r(QPoint(sx(zone.rect.left), sy(zone.rect.top)), QPoint(sx(zone.rect.right) - 1, sy(zone.rect.bottom) - 1));
            p.fillRect(r.translated(area.topLeft()), QColor::fromRgb(zone.rgb));
        }
        p.restore();
    }
    if (!overlay.frameText.empty()) DrawTileText(p, ToQRect(FrameTextRect(w, h)).translated(area.topLeft()), QStr(overlay.frameText));
    for (const ScreenOverlay::ZoneText& text : overlay.zoneTexts)
        DrawTileText(p, ToQRect(ZoneTextRect(text.zone, w, h, picture.imageWidth)).translated(area.topLeft()), QStr(text.text));
    // The time as the frame's own at paint time, so that it follows DISPRECTIM at once.
    const std::string timeText = withTime ? PlaybackTimeText(picture.time) : std::string();
    if (!timeText.empty()) {
        const QString time = QStr(timeText);
        const QString shown = p.fontMetrics().elidedText(time, Qt::ElideRight, w);
        // The black box is sized to the elided text, at the area's top left.
        QRect box = p.fontMetrics().boundingRect(area, Qt::AlignLeft | Qt::AlignTop, shown);
        p.fillRect(box, Qt::black);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, shown);
    }
}

}  // namespace

CPicStatic::CPicStatic(Table table, Role role, int screen, QWidget* parent)
    : QFrame(parent), m_table(table), m_role(role), m_screen(screen) {
    if (role == Role::Picture) {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(2);
    }
    // Every paint covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CPicStatic::~CPicStatic() = default;

// Each camera view's construction calls this; the global flag turns repeat calls into no-ops.
void CPicStatic::LoadLamps() {
    if (g_bLampsLoaded) return;
    g_lamps[static_cast<int>(Lamp::Grey)] = DrawLamp(QColor(128, 128, 128));
    g_lamps[static_cast<int>(Lamp::Blue)] = DrawLamp(QColor(30, 80, 255));
    g_lamps[static_cast<int>(Lamp::Green)] = DrawLamp(QColor(20, 200, 40));
    g_lamps[static_cast<int>(Lamp::Red)] = DrawLamp(QColor(240, 20, 20));
    g_bLampsLoaded = 1;
}

const QImage& CPicStatic::LampImage(Lamp lamp) { return g_lamps[static_cast<int>(lamp)]; }

int CPicStatic::FindSlot() const {
    // Gives the screen only when its table matches the view shown (0 = camera view) and it is one
    // of the first 16; otherwise -1, so the click is ignored.
    const bool liveShown = g_Settings.g_nCurrentView == 0;
    if ((m_table == Table::Live) != liveShown) return -1;
    return m_screen >= 0 && m_screen < 16 ? m_screen : -1;
}

void CPicStatic::OnLButtonDown() {
    const int i = FindSlot();
    if (i == -1) return;
    std::atomic<int>& selection = m_table == Table::Live ? g_nSelectedLiveScreen : g_nSelectedPlayScreen;
    // exchange returns the old selection so that both captions can be repainted.
    const int previous = selection.exchange(i);
    emit selected(previous, i);
}

void CPicStatic::OnLButtonDblClk() {
    if (m_table != Table::Live) return;
    const int i = FindSlot();
    if (i == -1) return;
    const ScreenSize image = g_ViewSlot[i].ImageSize();
    // No viewer opens before the picture has a known size.
    if (image.width == 0 || image.height == 0) return;
    // No viewer for an analog camera.
    const int slot = g_ViewSlot[i].slotIndex.load();
    if (CCamSlotTable::IsIndex(slot) && (*g_CamSlot)[slot].analog.load() == 1) return;
    // qobject_cast yields nullptr when the parent is not a CCameraView.
    auto* viewer = new CViewDlg(this, qobject_cast<CCameraView*>(parentWidget()));
    viewer->OnInitDialog();
    viewer->show();
}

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

// m_screen is used unchecked, so it must be below the size of the chosen table.
ScreenState& CPicStatic::State() const { return m_table == Table::Live ? g_ViewSlot[m_screen] : g_PlayViewSlot[m_screen]; }

// Routes through the screen's repaint handler so the tile refreshes on the user-interface thread;
// out-of-range screens are ignored.
void CPicStatic::DrawStatusIcon(int screen) {
    if (screen >= 0 && screen < kLiveScreenCount) g_ViewSlot[screen].RequestRepaint();
}

void CPicStatic::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (m_role == Role::Picture) {
        // The contents size inside the frame is what pictures are decoded to cover; expandedTo
        // keeps it from going negative.
        const QSize area = contentsRect().size().expandedTo(QSize(0, 0));
        State().SetPictureArea(area.width(), area.height());
    }
}

void CPicStatic::PaintStatus(QPainter& p) {
    p.fillRect(contentsRect(), kDarkGrey);
    // Only live status boxes get a lamp, and only once the lamps are drawn.
    if (!g_bLampsLoaded || m_table != Table::Live) return;
    const LiveTileLook look = LookOfLiveTile(LiveInputOf(State()));
    // The lamp sits 8 pixels right of the contents' top left.
    p.drawImage(contentsRect().topLeft() + QPoint(8, 0), LampImage(look.lamp));
}

void CPicStatic::PaintPicture(QPainter& p) {
    const QRect area = contentsRect();
    const ScreenState& screen = State();
    if (m_table == Table::Playback) {
        // An idle playback screen shows dark blue. Otherwise it shows black under any picture,
        // with the time only when DISPRECTIM is 1.
        if (screen.playState.load() == ScreenState::kPlayIdle) {
            p.fillRect(area, kDarkBlue);
            return;
        }
        p.fillRect(area, Qt::black);
        if (auto picture = screen.Picture(); picture && picture->pixels)
            DrawPicture(p, area, *picture, SettingsSnapshot()->DISPRECTIM == 1);
        return;
    }
    const LiveTileLook look = LookOfLiveTile(LiveInputOf(screen));
    // Tile texts start 10 pixels in from the top left.
    const QRect textBox = area.adjusted(10, 10, 0, 0);
    switch (look.fill) {
        case TileFill::DarkGrey: p.fillRect(area, kDarkGrey); break;
        case TileFill::DarkBlue: p.fillRect(area, kDarkBlue); break;
        case TileFill::Black: p.fillRect(area, Qt::black); break;
        case TileFill::Picture: {
            p.fillRect(area, Qt::black);
            if (auto picture = screen.Picture(); picture && picture->pixels) DrawPicture(p, area, *picture, false);
            break;
        }
    }
    if (look.text == TileText::ConnectError) DrawTileText(p, textBox, QU8("接続エラー..."));
    if (look.text == TileText::Connecting) DrawTileText(p, textBox, QU8("接続中..."));
}
