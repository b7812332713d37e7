/*
 * Builds the SNTP settings dialog and loads it from g_Settings on each exec. OK and Test both
 * check the typed fields through SaveSntpSettings into a copy of the settings, so a refusal leaves
 * g_Settings untouched. OK then copies the three SNTP values back, publishes and saves the
 * configuration and starts an existing server that is not running; Test hands only the checked
 * server address to the CSntpClient worker. The install and remove functions set and clear the
 * frame's SNTP entries, which act only when theSntpServer exists.
 */
#include "servers/widgets/SntpDlg.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "servers/SntpSever.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kServerEditChars = 511;
}  // namespace

// m_client takes testOptions, so a caller can run the test with other client options.
CSntpDlg::CSntpDlg(QWidget* parent, SntpClientOptions testOptions) : QDialog(parent), m_client(1, testOptions) {
    setWindowTitle(QStringLiteral("SNTP Client"));
    auto* layout = new QVBoxLayout(this);
    m_sync = new QCheckBox(QU8("このコンピュータの日時をインターネット時刻サーバーと同期する"), this);
    m_sync->setObjectName(QStringLiteral("check1039"));
    layout->addWidget(m_sync);

    auto* grid = new QGridLayout;
    m_server = new QLineEdit(this);
    m_server->setObjectName(QStringLiteral("edit1063"));
    m_server->setMaxLength(kServerEditChars);
    m_server->setMinimumWidth(m_server->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 32);
    m_interval = new QLineEdit(this);
    m_interval->setObjectName(QStringLiteral("edit1064"));
    m_interval->setFixedWidth(m_interval->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    grid->addWidget(new QLabel(QU8("サーバー"), this), 0, 0);
    grid->addWidget(m_server, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QU8("更新間隔"), this), 1, 0);
    grid->addWidget(m_interval, 1, 1);
    grid->addWidget(new QLabel(QU8("日"), this), 1, 2);
    layout->addLayout(grid);

    // Buttons 1, 2 and 3 in this order, on screen and for the Tab key.
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QU8("設定"), this);
    auto* cancel = new QPushButton(QU8("キャンセル"), this);
    m_test = new QPushButton(QU8("テスト"), this);
    ok->setDefault(true);
    // Only OK is default, so Enter in a field stores the settings and never starts a test.
    for (QPushButton* b : {cancel, m_test}) b->setAutoDefault(false);
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel, m_test}) buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CSntpDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_test, &QPushButton::clicked, this, &CSntpDlg::OnTest);
    connect(m_sync, &QCheckBox::toggled, this, &CSntpDlg::OnSyncCheck);
}

CSntpDlg::~CSntpDlg() { m_client.Stop(); }

int CSntpDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

bool CSntpDlg::OnInitDialog() {
    setWindowTitle(QStringLiteral("SNTP Client"));
    m_sync->setChecked(g_Settings.SNTPC != 0);
    // Called directly because setChecked emits toggled only when the state changes; without it a
    // dialog opened unchecked would leave both fields enabled.
    OnSyncCheck();
    m_server->setText(QStr(g_Settings.SNTPSERVERADR));
    m_interval->setText(QString::number(static_cast<unsigned>(g_Settings.SNTPWAIT)));
    return true;
}

void CSntpDlg::OnSyncCheck() {
    const bool on = m_sync->isChecked();
    m_server->setEnabled(on);
    m_interval->setEnabled(on);
}

bool CSntpDlg::CheckFields(SettingsBlock& edited) {
    SntpDlgInput input;
    input.sync = m_sync->isChecked();
    input.server = Cp932(m_server->text());
    input.interval = m_interval->text().toStdString();
    const SntpDlgCheckResult result = SaveSntpSettings(input, edited);
    if (result.ok) return true;
    MessageBox::Error(this, result.message);
    // Any field other than the interval sends the focus to the server field; with sync off both
    // are disabled and get no focus.
    QLineEdit* field = result.field == SntpDlgField::Interval ? m_interval : m_server;
    if (field->isEnabled()) field->setFocus();
    return false;
}

int CSntpDlg::SaveSettings() {
    // Only the three SNTP values go from the checked copy into g_Settings, whatever else the check
    // wrote there.
    SettingsBlock edited = g_Settings;
    if (!CheckFields(edited)) return 1;
    g_Settings.SNTPC = edited.SNTPC;
    g_Settings.SNTPSERVERADR = edited.SNTPSERVERADR;
    g_Settings.SNTPWAIT = edited.SNTPWAIT;
    PublishSettings();
    return 0;
}

void CSntpDlg::OnOK() {
    if (SaveSettings() != 0) return;
    if (theSntpServer.Exists() && !theSntpServer->IsRunning()) theSntpServer->Start();
    CConfig().Save();
    accept();
}

void CSntpDlg::OnTest() {
    SettingsBlock edited = g_Settings;
    // A click during a running test is ignored; of the checked copy only the server address is
    // used, so a test stores nothing.
    if (m_client.InProgress() || !CheckFields(edited)) return;
    // The result reaches the window as a queued call; the destructor joins the worker
    // first, so the dialog is there while it runs.
    const bool started = m_client.StartRun(
        [this](int result) {
            // The callback runs on the worker; the queued call runs OnTestDone on the dialog's
            // thread, where it may touch widgets.
            QMetaObject::invokeMethod(this, [this, result] { OnTestDone(result); }, Qt::QueuedConnection);
        },
        edited.SNTPSERVERADR);
    // When the client does not start, the button stays enabled and the cursor normal.
    if (!started) return;
    m_test->setEnabled(false);
    setCursor(Qt::BusyCursor);
}

void CSntpDlg::OnTestDone(int result) {
    m_test->setEnabled(true);
    unsetCursor();
    emit testFinished(result);
}

void InstallSntpFrameTargets() {
    // Any return of 0 or more from Start counts as started.
    g_FrameTargets.startSntpServer = [] { return theSntpServer.Exists() && theSntpServer->Start() >= 0; };
    g_FrameTargets.stopSntpServer = [] {
        if (theSntpServer.Exists()) theSntpServer->Stop();
    };
    g_FrameTargets.sntpServerRunning = [] { return theSntpServer.Exists() && theSntpServer->IsRunning(); };
    g_FrameTargets.sntpDlg = [](QWidget* parent) {
        // Each call makes a dialog with the default test options and destroys it on return, which
        // stops a test in progress.
        CSntpDlg dlg(parent);
        dlg.exec();
    };
}

void RemoveSntpFrameTargets() {
    g_FrameTargets.startSntpServer = nullptr;
    g_FrameTargets.stopSntpServer = nullptr;
    g_FrameTargets.sntpServerRunning = nullptr;
    g_FrameTargets.sntpDlg = nullptr;
}
