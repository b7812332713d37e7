/*
 * Draws the current map and its icons in a scroll area and keeps one line edit per used icon
 * label. Map and icon changes go through m_table; the add, select, update and remove wrappers call
 * Changed, which re-places the labels and repaints, only when the table reports success. Scrolling
 * is held in m_hScroll and m_vScroll and copied to the scroll bars by ApplyScrollBars. Pictures
 * come from m_pictures, whose change callback repaints the viewport. The constructor publishes
 * three commands through g_FrameTargets and the destructor clears them.
 */
#include "cameras/widgets/MapView.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/UserNotices.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "cameras/CameraMapData.h"
#include "cameras/MapIconKinds.h"
#include "cameras/widgets/Cp932Validator.h"
#include "cameras/widgets/MapIconAdd.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

const char* const kNoMapHint = "『新規マップファイル(図面)を開く』から新しいマップデータを登録してください";
const char* const kNoMapForIcon =
    "マップファイルを選択後、表示アイコンを選択してください。\n（アイコン表示前に『新規マップファイル（図面）を開く』"
    "ボタンを押下しマップデータを表示してください";

// Coordinates far outside the window stay far outside, without overflowing an int.
int Place(long long value) { return static_cast<int>(std::clamp<long long>(value, -1000000, 1000000)); }

// A label is as wide as its text needs, between the label's own width and kMaxLabelWidth.
int LabelWidth(const QLineEdit& edit) {
    // The text and contents margins, the frame width on both sides and the fixed padding are all
    // added to the advance of the text.
    const QMargins text = edit.textMargins(), contents = edit.contentsMargins();
    const int frame = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit) : 0;
    // The line edit's own margin of 2 on each side and its cursor.
    const int needed = edit.fontMetrics().horizontalAdvance(edit.text()) + text.left() + text.right() + contents.left() +
                       contents.right() + 2 * frame + 2 * 2 + 1;
    // Example: text needing less than kLabelWidth still gets kLabelWidth; past kMaxLabelWidth the
    // width is capped and the edit scrolls its text.
    return std::clamp(needed, CMapView::kLabelWidth, CMapView::kMaxLabelWidth);
}

// The families are listed in order of preference and the size is in pixels, not points.
QFont MakeFont(std::initializer_list<const char*> families, int pixels) {
    QFont font;
    QStringList names;
    for (const char* family : families) names << QU8(family);
    font.setFamilies(names);
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

CMapView::CMapView(QWidget* parent)
    : QAbstractScrollArea(parent), m_table(*theCameraMapData, [this](const std::string& text) { ShowError(text); }) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->setAutoFillBackground(false);
    // A line click moves by MapScroll::kLine; the actions themselves are turned into MapScroll
    // rules in OnScrollAction.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) bar->setSingleStep(MapScroll::kLine);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(m_hScroll, horizontalScrollBar(), action); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(m_vScroll, verticalScrollBar(), action); });
    ApplyScrollBars();

    m_pictures.SetOnChanged([this] { viewport()->update(); });
    m_labelFont = MakeFont({"ＭＳ Ｐゴシック", "Noto Sans CJK JP", "sans-serif"}, 12);
    m_hintFont = MakeFont({"ＭＳ ゴシック", "Noto Sans Mono CJK JP", "monospace"}, 14);

    // Refusals while the maps are rebuilt are shown once the window runs.
    m_table.Load();
    LayoutLabels();
    // From here on, errors are shown at once in a message box instead of being posted.
    m_created = true;

    // These targets call back into this view, which is why the destructor sets them to null.
    g_FrameTargets.saveMapData = [this] { SaveMapData(); };
    g_FrameTargets.mapIconCommand = [this](int command) { OnMapIcon(command); };
    g_FrameTargets.deleteSelectedMapIcon = [this] { DeleteSelectedIcon(); };
}

CMapView::~CMapView() {
    // The end of the station ends a label's edit too.
    SaveChangedLabels();
    // The labels are disconnected so no signal of theirs reaches this view while it is destroyed.
    for (QPointer<QLineEdit>& edit : m_labels)
        if (edit) edit->disconnect(this);
    g_FrameTargets.saveMapData = nullptr;
    g_FrameTargets.mapIconCommand = nullptr;
    g_FrameTargets.deleteSelectedMapIcon = nullptr;
}

void CMapView::ShowError(const std::string& text) {
    if (m_created) MessageBox::Error(this, text);
    else UserNotices().PostMessageBox(text, NoticeIcon::Error);
}

void CMapView::Changed() {
    LayoutLabels();
    viewport()->update();
}

int CMapView::AddMap(const std::string& name, const std::string& picturePath) {
    const int index = m_table.AddMap(name, picturePath);
    // AddMap returns the new map's index, negative when refused; the other wrappers treat 0 as
    // success.
    if (index >= 0) Changed();
    return index;
}

int CMapView::SelectMap(const std::string& name) {
    const int result = m_table.SelectMap(name);
    if (result == 0) Changed();
    return result;
}

int CMapView::UpdateMap(const std::string& oldName, const std::string& newName, const std::string& picturePath) {
    const int result = m_table.UpdateMap(oldName, newName, picturePath);
    if (result == 0) Changed();
    return result;
}

int CMapView::RemoveMap(const std::string& name) {
    const int result = m_table.RemoveMap(name);
    if (result == 0) Changed();
    return result;
}

int CMapView::AddIcon(const std::string& label, const std::string& imagePath, int x, int y) {
    const int result = m_table.AddIcon(label, imagePath, x, y);
    if (result == 0) Changed();
    return result;
}

int CMapView::SaveMapData() { return m_table.SaveMapData(); }

void CMapView::SaveChangedLabels() {
    if (m_table.LabelsChanged()) SaveMapData();
}

void CMapView::DeleteSelectedIcon() {
    // The labels are laid out again after every delete request, whatever the table did.
    m_table.DeleteSelectedIcon();
    Changed();
}

void CMapView::OnKeyDownFromView(int key) {
    if (key == Qt::Key_Delete) DeleteSelectedIcon();
}

void CMapView::OnMapIcon(int command) {
    // A negative current map means none is chosen, and the icon dialog is not opened.
    if (m_table.CurrentMap() < 0) {
        MessageBox::Show(this, Mb(kNoMapForIcon), QMessageBox::Information);
        return;
    }
    CMapIconAdd dialog(command, this);
    if (dialog.exec() == QDialog::Accepted) {
        // The kind is looked up from the same command so the picture path matches the icon chosen.
        const MapIconKind* kind = FindMapIconKind(command);
        if (!kind) {
            MessageBox::Error(this, "icon info not found.");
            return;
        }
        AddIcon(dialog.m_name, MapIconImagePath(CConfig::GetAppDir(), *kind), dialog.m_x, dialog.m_y);
    }
    // The map data is saved after every icon command that passed the no-map check, accepted or
    // not.
    SaveMapData();
}

QLineEdit* CMapView::Label(int labelSlot) const {
    // A slot out of range gives nullptr, and so does a slot whose edit has been deleted, through
    // the QPointer.
    return labelSlot >= 0 && labelSlot < CMapTable::kMaxLabels ? m_labels[labelSlot].data() : nullptr;
}

QLineEdit* CMapView::IconLabel(int iconSlot) const {
    const MAPENTRY* map = m_table.Current();
    // Only a used icon of the current map has a label to focus.
    if (!map || iconSlot < 0 || iconSlot >= CMapTable::kMaxIcons || !map->icons[iconSlot].used) return nullptr;
    return Label(map->icons[iconSlot].labelSlot);
}

QLineEdit* CMapView::NewLabel(int labelSlot, int iconSlot, const std::string& text) {
    auto* edit = new QLineEdit(viewport());
    edit->setFont(m_labelFont);
    edit->setValidator(new CCp932Validator(CMapTable::kMaxText, edit));
    edit->setText(QStr(text));
    edit->setCursorPosition(0);
    // Each label carries kLabelControlId plus its icon slot as its controlId property.
    edit->setProperty("controlId", kLabelControlId + iconSlot);
    edit->installEventFilter(this);
    // Typed text that converts to CP932 goes into the table at once, and the edit is widened to
    // fit either way; the edit is found again by its slot rather than captured.
    connect(edit, &QLineEdit::textEdited, this, [this, labelSlot](const QString& typed) {
        if (std::optional<std::string> bytes = Cp932(typed)) m_table.SetLabelText(labelSlot, *bytes);
        if (QLineEdit* typedInto = Label(labelSlot)) typedInto->resize(LabelWidth(*typedInto), kLabelHeight);
    });
    // Return, or the focus leaving the label.
    connect(edit, &QLineEdit::editingFinished, this, &CMapView::SaveChangedLabels);
    return edit;
}

// Works in two passes: first every used icon of every used map claims its label slot, then each
// slot's edit is made, moved, hidden or deleted. Labels of other maps are only hidden, so their
// edits survive a change of map; only a slot that no icon claims loses its edit.
void CMapView::LayoutLabels() {
    struct Placed {
        const MAPICON* icon = nullptr;
        int iconSlot = -1;
        bool current = false;
    };
    std::array<Placed, CMapTable::kMaxLabels> placed{};
    for (int m = 0; m < CMapTable::kMaxMaps; ++m) {
        const MAPENTRY& map = m_table.Map(m);
        if (!map.used) continue;
        for (int s = 0; s < CMapTable::kMaxIcons; ++s) {
            const MAPICON& icon = map.icons[s];
            // A slot out of range is skipped; when two icons claim one slot, the later one in map
            // and icon order wins.
            if (icon.used && icon.labelSlot >= 0 && icon.labelSlot < CMapTable::kMaxLabels)
                placed[icon.labelSlot] = {&icon, s, m == m_table.CurrentMap()};
        }
    }
    for (int slot = 0; slot < CMapTable::kMaxLabels; ++slot) {
        QPointer<QLineEdit>& edit = m_labels[slot];
        const Placed& p = placed[slot];
        if (!p.icon) {
            if (edit) {
                edit->hide();
                // The edit is hidden at once and freed later from the event loop; clearing the
                // pointer lets a new edit be made if the slot is claimed again.
                edit->deleteLater();
                edit = nullptr;
            }
            continue;
        }
        if (!edit) edit = NewLabel(slot, p.iconSlot, p.icon->label);
        if (!p.current) {
            edit->hide();
            continue;
        }
        int dx = 0, dy = 0;
        m_table.DragOffset(p.iconSlot, dx, dy);
        const long long x = static_cast<long long>(p.icon->x) - m_hScroll.pos + dx;
        // Example: an icon at y 100 with height 32, scrolled by 40 and not dragged, puts its label
        // at y 94.
        const long long y = static_cast<long long>(p.icon->y) + p.icon->height + 2 - m_vScroll.pos + dy;
        edit->setGeometry(Place(x), Place(y), LabelWidth(*edit), kLabelHeight);
        edit->show();
    }
}

void CMapView::ApplyScrollBars() {
    const std::pair<QScrollBar*, const MapScroll*> bars[] = {{horizontalScrollBar(), &m_hScroll},
                                                              {verticalScrollBar(), &m_vScroll}};
    for (auto [bar, scroll] : bars) {
        // Blocking the bar's signals keeps setValue from coming back through scrollContentsBy.
        const QSignalBlocker block(bar);
        bar->setRange(scroll->min, scroll->MaxPos());
        // The page step is kept at least 1.
        bar->setPageStep(std::max(scroll->page, 1));
        bar->setValue(scroll->pos);
        // When the whole map fits, max equals min and the bar is disabled.
        bar->setEnabled(scroll->MaxPos() > scroll->min);
    }
}

void CMapView::OnScrollAction(MapScroll& scroll, QScrollBar* bar, int action) {
    // Each bar action becomes a MapScroll action, so line and page sizes and limits come from
    // MapScroll; any other action is left to the bar.
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: scroll.Apply(MapScrollAction::LineBack); break;
        case QAbstractSlider::SliderSingleStepAdd: scroll.Apply(MapScrollAction::LineForward); break;
        case QAbstractSlider::SliderPageStepSub: scroll.Apply(MapScrollAction::PageBack); break;
        case QAbstractSlider::SliderPageStepAdd: scroll.Apply(MapScrollAction::PageForward); break;
        case QAbstractSlider::SliderToMinimum: scroll.Apply(MapScrollAction::Thumb, scroll.min); break;
        case QAbstractSlider::SliderToMaximum: scroll.Apply(MapScrollAction::Thumb, scroll.MaxPos()); break;
        case QAbstractSlider::SliderMove: scroll.Apply(MapScrollAction::Thumb, bar->sliderPosition()); break;
        default: return;
    }
    // The bar takes this position once the action is done.
    bar->setSliderPosition(scroll.pos);
}

void CMapView::scrollContentsBy(int, int) {
    // The bars' values are read back and clamped into MapScroll's range, then the labels follow.
    m_hScroll.pos = horizontalScrollBar()->value();
    m_vScroll.pos = verticalScrollBar()->value();
    m_hScroll.Clamp();
    m_vScroll.Clamp();
    Changed();
}

void CMapView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // While another view is current, the page sizes and bars are left as they were.
    if (g_Settings.g_nCurrentView != 2) return;
    m_hScroll.SetPage(viewport()->width());
    m_vScroll.SetPage(viewport()->height());
    ApplyScrollBars();
    LayoutLabels();
}

void CMapView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    const MAPENTRY* map = m_table.Current();
    if (!map) {
        p.setFont(m_hintFont);
        p.setPen(Qt::black);
        // The baseline lies one ascent below y 100, so the top of the text is at 100.
        p.drawText(QPoint(100, 100 + QFontMetrics(m_hintFont).ascent()), QU8(kNoMapHint));
        return;
    }
    // BeginPaint and EndPaint bracket every picture use, so pictures not drawn in this paint are
    // dropped from the cache; the early return with no map skips both.
    m_pictures.BeginPaint();
    const QImage& plan = m_pictures.Picture(map->picturePath);
    if (!plan.isNull()) {
        // The source starts at the scroll position and runs to the map's fixed extent, so the plan
        // is drawn from that offset.
        const QRect source(m_hScroll.pos, m_vScroll.pos, MapScroll::kHorizontalMax - m_hScroll.pos,
                           MapScroll::kVerticalMax - m_vScroll.pos);
        p.drawImage(QPoint(0, 0), plan, source);
    }
    for (int slot = 0; slot < CMapTable::kMaxIcons; ++slot) {
        const MAPICON& icon = map->icons[slot];
        if (!icon.used) continue;
        int dx = 0, dy = 0;
        m_table.DragOffset(slot, dx, dy);
        const int x = Place(static_cast<long long>(icon.x) - m_hScroll.pos + dx);
        const int y = Place(static_cast<long long>(icon.y) - m_vScroll.pos + dy);
        const QImage& picture = m_pictures.Picture(icon.imagePath);
        if (!picture.isNull()) p.drawImage(QPoint(x, y), picture);
        // The selected icon gets a red dotted frame and the others green, drawn even while the
        // icon's picture has not loaded.
        QPen pen(slot == m_table.Selection() ? QColor(255, 0, 0) : QColor(0, 255, 0), 2, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(x, y, icon.width, icon.height);
    }
    m_pictures.EndPaint();
}

void CMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // The table hit-tests using the scroll positions and returns the selected icon slot, whose
    // label, if any, takes the focus.
    const int selected = m_table.OnLButtonDown(at.x(), at.y(), m_hScroll.pos, m_vScroll.pos);
    if (QLineEdit* label = IconLabel(selected)) label->setFocus(Qt::MouseFocusReason);
    else setFocus(Qt::MouseFocusReason);
    viewport()->update();
}

void CMapView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // The labels move and the view repaints only when the table reports a change, as during a
    // drag.
    if (m_table.OnMouseMove(at.x(), at.y())) Changed();
}

void CMapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    m_table.OnLButtonUp();
    // Every left release ends the table's drag handling and re-places the labels.
    Changed();
}

void CMapView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        DeleteSelectedIcon();
        return;
    }
    // Arrow and page keys do not scroll the map.
    QFrame::keyPressEvent(event);
}

bool CMapView::eventFilter(QObject* watched, QEvent* event) {
    // Delete in a label deletes the selected icon instead of a character.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        qobject_cast<QLineEdit*>(watched)) {
        DeleteSelectedIcon();
        return true;
    }
    // Events of other objects, and all other keys in a label, go on as usual.
    return QAbstractScrollArea::eventFilter(watched, event);
}
