#pragma once
// The map view ("マップビュー"): one floor-plan picture of the current map at its
// natural size with fixed scroll ranges, and on it the map's device icons, each with
// an editable label below it. Icons come from the map-icon toolbar, move by dragging
// and go with the Delete key; every change, and a label's text when its edit ends, is
// saved to mapdata.dat. The maps themselves are the core's CMapTable; this window
// draws them and takes the mouse and the keys. The labels are line edits placed by a
// layout step after every scroll, drag, resize and change of the maps, never inside a
// paint.

#include "cameras/MapScroll.h"
#include "cameras/MapTable.h"
#include "cameras/widgets/MapPictureCache.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>

#include <array>
#include <string>

class QLineEdit;

class CMapView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 50;      // at least; wider where the text needs it
    static constexpr int kMaxLabelWidth = 240;
    static constexpr int kLabelHeight = 18;
    static constexpr int kLabelControlId = 9100;  // + icon slot

    explicit CMapView(QWidget* parent = nullptr);
    ~CMapView() override;

    // The map view's operations for the map bar and the main window.
    int AddMap(const std::string& name, const std::string& picturePath);
    int SelectMap(const std::string& name);
    int UpdateMap(const std::string& oldName, const std::string& newName, const std::string& picturePath);
    int RemoveMap(const std::string& name);
    int AddIcon(const std::string& label, const std::string& imagePath, int x, int y);
    int SaveMapData();
    // Saves the maps when a label's text changed since the last save (the end of a
    // label's edit, and the end of the station).
    void SaveChangedLabels();
    void DeleteSelectedIcon();
    // A key-down that the main view forwards while the map view is shown.
    void OnKeyDownFromView(int key);
    // A map-icon toolbar command: asks for the new icon's place and label.
    void OnMapIcon(int command);
    // Shows the labels of the current map's icons and hides the others.
    void ShowCurrentLabels() { LayoutLabels(); }

    const CMapTable& Table() const { return m_table; }
    const MapScroll& HorizontalScroll() const { return m_hScroll; }
    const MapScroll& VerticalScroll() const { return m_vScroll; }
    // The label edit of a label slot, or nullptr.
    QLineEdit* Label(int labelSlot) const;
    // The label edit of an icon slot of the current map, or nullptr.
    QLineEdit* IconLabel(int iconSlot) const;
    CMapPictureCache& Pictures() { return m_pictures; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void ShowError(const std::string& text);
    void OnScrollAction(MapScroll& scroll, QScrollBar* bar, int action);
    void ApplyScrollBars();
    // Creates, places, shows and hides the label edits as the table says.
    void LayoutLabels();
    QLineEdit* NewLabel(int labelSlot, int iconSlot, const std::string& text);
    void Changed();

    CMapTable m_table;
    MapScroll m_hScroll = MapScroll::Horizontal();
    MapScroll m_vScroll = MapScroll::Vertical();
    std::array<QPointer<QLineEdit>, CMapTable::kMaxLabels> m_labels;
    CMapPictureCache m_pictures;
    QFont m_labelFont;
    QFont m_hintFont;
    bool m_created = false;
};
