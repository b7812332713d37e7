#pragma once
// Reading and writing the settings file Kavorn.ini into and from g_Settings.

#include <optional>
#include <string>

class CConfig {
public:
    virtual ~CConfig() = default;

    // The program folder without a trailing separator (CP932 text).
    static std::string GetAppDir();
    // File-system path of the settings file.
    static std::string SettingsPath();

    // Fills g_Settings from the file (defaults when it is missing) and publishes it.
    void Load();
    // Writes every saved key in table order; false when the file could not be written.
    // A failure is told once (a posted box and a log line naming the file and why) until
    // a save succeeds again.
    bool Save();
    // Writes NOWDIR alone; told as Save's failures are.
    bool SaveNowDir();
    // Save for an operator's command that shows the result itself: nullopt when saved,
    // else the text of its box, "設定の保存に失敗しました。" followed by " [file] reason"
    // (logged and counted as told, as Save's failures are).
    std::optional<std::string> SaveForCommand();
    static std::string SaveFailedText();

    // At start-up: nullopt when files can be made in the program folder, else the text
    // of the box that names it and why (the reason is logged too).
    static std::optional<std::string> AppDirTrouble();

    // The built-in values.
    static constexpr const char* kBuiltinCameraUser = "orima-kesten";
    static constexpr const char* kBuiltinTimeServer = "ntp.nict.jp";
    // The FTP user name with which an analog camera logs in by its own name.
    static constexpr const char* kBuiltinFtpCameraUser = "byfsyxj";
};
