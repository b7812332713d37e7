#pragma once
// The playback page ("録画再生") of the left control bar; its controls are not on it yet.

#include <QPointer>
#include <QWidget>

class CPlayCtlBar : public QWidget {
    Q_OBJECT
public:
    explicit CPlayCtlBar(QWidget* parent = nullptr);
    ~CPlayCtlBar() override;
};

extern QPointer<CPlayCtlBar> thePlayCtlBar;
