#pragma once
// The icon dialog ("カメラ登録") that the map view opens for a map-icon toolbar
// command: the new icon's X and Y on the map picture and its label. It always starts
// at X 20, Y 20 with the kind's short name.

#include <QDialog>

#include <string>

class QLineEdit;

class CMapIconAdd : public QDialog {
    Q_OBJECT
public:
    // command: the map-icon toolbar command (32865..32878).
    explicit CMapIconAdd(int command, QWidget* parent = nullptr);

    int m_x = 0;
    int m_y = 0;
    std::string m_name;  // CP932
    int m_command;

    void OnInitDialog();
    // Reads the fields; a field that holds no integer is refused.
    void OnOK();
    int exec() override;

    QLineEdit* XEdit() const { return m_xEdit; }
    QLineEdit* YEdit() const { return m_yEdit; }
    QLineEdit* NameEdit() const { return m_nameEdit; }

private:
    QLineEdit* m_xEdit = nullptr;
    QLineEdit* m_yEdit = nullptr;
    QLineEdit* m_nameEdit = nullptr;
};
