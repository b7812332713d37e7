#pragma once
// The map page ("Map") of the left control bar; its controls are not on it yet.

#include <QPointer>
#include <QWidget>

class CMapCtlBar : public QWidget {
    Q_OBJECT
public:
    explicit CMapCtlBar(QWidget* parent = nullptr);
    ~CMapCtlBar() override;
};

extern QPointer<CMapCtlBar> theMapCtlBar;
