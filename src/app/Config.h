#pragma once
// Reading and writing the settings file Kavorn.ini into and from g_Settings.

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
    bool Save();
    // Writes NOWDIR alone.
    bool SaveNowDir();

    // The built-in values.
    static constexpr const char* kBuiltinCameraUser = "orima-kesten";
    static constexpr const char* kBuiltinTimeServer = "ntp.nict.jp";
    // The FTP user name with which an analog camera logs in by its own name.
    static constexpr const char* kBuiltinFtpCameraUser = "byfsyxj";
};
