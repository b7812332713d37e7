#pragma once
// The settings block g_Settings: every key of Kavorn.ini plus the runtime state that
// several subsystems share. The user-interface thread writes it; workers read the
// copy published by PublishSettings() through SettingsSnapshot(). Runtime fields that
// workers touch are atomics.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Ranges that the settings file is read into, as the dialogs that edit the keys keep them.
inline constexpr int kMinPicturePercent = 10, kMaxPicturePercent = 100;  // PICPER, the mail dialog's list
inline constexpr int kSntpWaitMin = 1, kSntpWaitMax = 60;                 // SNTPWAIT days, the SNTP dialog

// The file fields (texts are CP932 bytes). Copyable: this is what workers see.
struct SettingsBlock {
    int BCODE = 0;
    std::string BNAME;
    int VIEW = 0, VIEWSUB = 0;
    int CTLVIEW = 0, POLING = 0, POLINGTIME = 0, TIMEOUT = 0, RETRY = 0, JPEGQUA = 0, FRAMERATE = 0, RDFPS = 0,
        RESOLUTION = 0, QUALITY = 0;
    int RECMODE = 0;  // also key N_RECMODE
    int RECFTP = 0;   // also key N_RECFTP
    int N_MBSEC = 0, N_MASEC = 0, N_MSENSPER = 0, AUTOCONNECT = 0;
    int DCPURATE = 0, DHDDRATE = 0;
    std::string HOMED, HOMED2, HOMED3, MIRRORD, MIRRORD2, MIRRORD3;
    int LIMITD = 0, LIMITS = 0;
    std::string NOWDIR;
    int AFRAMERATE = 0, ARECMODE = 0, MFS = 0, MBEFORESEC = 0, MAFTERSEC = 0, SENS = 0, INTIME = 0;
    int FTPPORT = 0, FTPTIMEOUT = 0, FTPMAXUSER = 0;
    std::string FTPCAMUSER;  // FTP user name of the analog-camera login; empty: none
    std::string SMTPSVR;
    int POPEBL = 0;
    std::string POPSVR, USERID, PSW, MAILFROM, MAILTO1, MAILTO2, MAILTO3, SUBJECT;  // PSW in the clear in memory
    int LIMTIMENA = 0, LIMTIM = 0, LIMCNTENA = 0, LIMCNT = 0, PICRESIZE = 0, PICPER = 0;
    int WDOG = 0, WDOGTIME = 0, WDOGMODE = 0;
    int WDOGNOTIFY = 0;
    std::string WDOGMSG;
    int RECLOG = 0, MANAGE = 0, MPIXEL = 0, SNTPC = 0;
    std::string SNTPSERVERADR;
    int SNTPWAIT = 0, SNTPS = 0, EVFLAG = 0, FSSAVE = 0, FSFPS = 0, FSSPER = 0, SCSIZE = 0;
    int LSMONTH = 0;
    std::string MU, MP;  // MP in the clear in memory; neither is ever saved
    int PSPEED = 0, PSPEEDL = 0, PSPEEDH = 0, PJPGSIZE = 0, SCROLLVIEW = 0, SCROLLVIEWTIME = 0;
    int DISPRECTIM = 0;
};

struct PaneRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The whole block: file fields and runtime state.
struct SettingsState : SettingsBlock {
    std::uint32_t g_LocalAddress = 0;  // IPv4, network byte order
    std::atomic<int> g_nPrevView{0}, g_nPrevViewSub{0};
    std::atomic<int> g_nSelectedCamera{0};
    int g_nCtlBarWidth = 0;
    int g_bToolBarShown = 0;
    PaneRect g_PlayPaneRect[16];  // playback view: one rectangle per playback screen
    PaneRect g_PaneRect[64];  // camera grid: one rectangle per live screen, all zero = not shown
    std::atomic<int> g_bNetAutoConnectDone{0};
    int g_NewNetCameraDefaults[5] = {0, 0, 0, 0, 0};
    std::atomic<int> g_bViewWatchdog1{0};  // view-watchdog flags of the polling service
    std::atomic<int> g_bViewWatchdog2{0};
    std::atomic<int> g_bFullScreen{0};
    std::atomic<int> g_nScrollPage{0};
    std::atomic<int> g_nScrollCountdown{0};
    std::atomic<int> g_bPageChanging{0};
    std::atomic<int> g_bPresetDlgOpen{0};
    std::atomic<int> g_nCurrentView{0};
    std::atomic<int> g_nCtlBarTab{0};
    std::atomic<std::int64_t> g_EventMailLastTime{0};
    std::atomic<int> g_EventMailCount{0};

    // Zero everything, as loading does before it fills the block.
    void Clear();
};

extern SettingsState g_Settings;

// Publishes a copy of the file fields for the workers; call after every change.
void PublishSettings();
// The copy last published (never null: an empty block before the first publish).
std::shared_ptr<const SettingsBlock> SettingsSnapshot();
