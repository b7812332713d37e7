#pragma once
// The camera settings list ("カメラ設定一覧"): every registered camera with its
// settings, network cameras first, then analog and USB cameras, in 18 columns. It
// reads the camera bars' working lists and changes nothing. Resizable, with minimise
// and maximise boxes, above the other windows.

#include <QDialog>

#include <vector>

class CCamera;
class CCgi;
class CNCamera;
class QPushButton;
class QTableWidget;

class CCameraSetListDlg : public QDialog {
    Q_OBJECT
public:
    CCameraSetListDlg(const std::vector<CNCamera>& network, const std::vector<CCamera>& analog,
                      const std::vector<CCgi>& models, QWidget* parent = nullptr);

    // The main frame's camera-settings-list command runs it over the camera bars' lists.
    static void InstallTarget();
    static void RemoveTarget();

    QTableWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog(const std::vector<CNCamera>& network, const std::vector<CCamera>& analog,
                      const std::vector<CCgi>& models);

    QTableWidget* m_list = nullptr;
    QPushButton* m_ok = nullptr;
};
