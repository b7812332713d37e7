#pragma once
// The network camera page ("ネットワーク") of the left control bar. It opens the
// application log as it is made and closes it with the stop mark when it goes; the
// camera list and its commands are not on it yet.

#include <QPointer>
#include <QWidget>

class CCameraCtlBar : public QWidget {
    Q_OBJECT
public:
    explicit CCameraCtlBar(QWidget* parent = nullptr);
    ~CCameraCtlBar() override;

    void OnInitDialog();
};

extern QPointer<CCameraCtlBar> theCameraCtlBar;
