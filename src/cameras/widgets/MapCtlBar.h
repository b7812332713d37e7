#pragma once
// The map page ("Map") of the left control bar: the list of the floor-plan maps, one
// row per map, with new, edit and delete; a click on a row makes its map current in
// the map view. The rows are the maps of mapdata.dat, read once for the bar and the
// map view together, and afterwards follow the bar's own commands.

#include "app/widgets/MainWindowLinks.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QTreeWidget;
class CMapView;

class CMapCtlBar : public QWidget {
    Q_OBJECT
public:
    // Control ids of the buttons.
    enum : int { kNewMap = 1100, kEditMap = 1102, kDeleteMap = 1103 };
    static constexpr int kNameColumn = 0;
    static constexpr int kPathColumn = 1;

    explicit CMapCtlBar(QWidget* parent = nullptr, MainWindowLinks links = {});
    ~CMapCtlBar() override;

    // The main window's map view, which the view makes after the bar.
    void SetMapView(CMapView* view);

    // Fills the list from the map data file.
    void OnInitDialog();
    void OnNewMap();
    void OnEditMap();
    void OnDeleteMap();
    // A click on a row.
    void OnClickList();

    QTreeWidget* List() const { return m_list; }
    // The bordered field that names the map last chosen.
    QLabel* MapName() const { return m_mapName; }
    // The line under the list that tells, once a map was made, what keeps a map.
    QLabel* KeptNotice() const { return m_keptNotice; }
    QPushButton* Button(int id) const;
    // The CP932 name of a row.
    std::string RowName(int row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOut();
    // The width that the button's text needs, at least width and at most widest (the
    // button's font made smaller when even widest is too narrow).
    static int FitToText(QPushButton* button, int width, int widest);
    void AppendRow(const std::string& name, const std::string& picturePath);
    void SetRow(int row, const std::string& name, const std::string& picturePath);
    int SelectedRow() const;
    std::vector<std::string> RowNames() const;
    // The main window's map view, or nullptr.
    CMapView* MapView() const;
    // Shows the map view when another view is current, then repaints it.
    void ShowMapView();

    MainWindowLinks m_links;
    QPointer<CMapView> m_mapView;

    QFrame* m_group = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_mapName = nullptr;
    QLabel* m_keptNotice = nullptr;
    QTreeWidget* m_list = nullptr;
    std::map<int, QPushButton*> m_buttons;
};

extern QPointer<CMapCtlBar> theMapCtlBar;
