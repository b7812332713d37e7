#pragma once
// The FTP server page ("FTP") of the left control bar; its controls are not on it yet.

#include <QPointer>
#include <QWidget>

class CFtpCtlBar : public QWidget {
    Q_OBJECT
public:
    explicit CFtpCtlBar(QWidget* parent = nullptr);
    ~CFtpCtlBar() override;
};

extern QPointer<CFtpCtlBar> theFtpCtlBar;
