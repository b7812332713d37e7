#pragma once
// The analog and USB camera page ("アナログ&USB") of the left control bar; its controls are not on it yet.

#include <QPointer>
#include <QWidget>

class CAnaCamCtlBar : public QWidget {
    Q_OBJECT
public:
    explicit CAnaCamCtlBar(QWidget* parent = nullptr);
    ~CAnaCamCtlBar() override;
};

extern QPointer<CAnaCamCtlBar> theAnaCamCtlBar;
