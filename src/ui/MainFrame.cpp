#include "ui/MainFrame.h"

#include "app/AppNames.h"
#include "app/LogFile.h"
#include "platform/TextCodec.h"
#include "ui/MessageBox.h"

#include <QMenuBar>

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromUtf8(kAppTitle));
    resize(kWidth, kHeight);

    QMenu* file = menuBar()->addMenu(QString::fromUtf8("ファイル(&F)"));
    file->addAction(QString::fromUtf8("終了(&X)"), this, &QWidget::close);
    QMenu* help = menuBar()->addMenu(QString::fromUtf8("ヘルプ(&H)"));
    help->addAction(QString::fromUtf8("バージョン情報(&A)..."), this, &CMainFrame::aboutRequested);

    // The application log and the event log are opened as the window is created.
    if (theLog->Start() != 0) MessageBox::Error(this, Mb("Log File Open Error。"));
    theEventLog->Init();
}

CMainFrame::~CMainFrame() = default;
