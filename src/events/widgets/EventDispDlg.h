#pragma once
// The event window ("イベントリスト"): the events and actions of this run, newest at the
// bottom. The main frame creates it once, without a parent; closing it only hides it,
// and rows go on arriving while it is hidden. Rows come through its feed, the event
// window of the core while this window exists, from any thread; nothing is stored.

#include "events/EventDispFeed.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QTableWidget;

class CEventDispDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEventDispDlg(QWidget* parent = nullptr);
    ~CEventDispDlg() override;

    // What the event executor and the mail pass add rows through; open while this
    // window exists.
    const std::shared_ptr<CEventDispFeed>& Feed() const { return m_feed; }

    // Adds a row (any thread); kind -1 for an action.
    void AddEvent(int kind, int cameraType, const std::string& cameraName, const std::string& text);
    // The clear button and the Esc key.
    void OnClear();
    // The top-most check box.
    void OnTopMost();

    QTableWidget* List() const { return m_list; }
    QCheckBox* TopMostCheck() const { return m_topMost; }
    QPushButton* CloseButton() const { return m_close; }
    QPushButton* ClearButton() const { return m_clear; }

    // The picture of an event kind, 96 x 19.
    static QPixmap KindPicture(int kind);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void ShowNewRows();

    std::shared_ptr<CEventDispFeed> m_feed;
    QGroupBox* m_frame = nullptr;
    QTableWidget* m_list = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_clear = nullptr;
    QCheckBox* m_topMost = nullptr;
};
