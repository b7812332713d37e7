#pragma once
// Starts the separate recorded-file viewer program and ends it with the main window.
// The viewer is started by its absolute path in the program folder with an argument
// vector of its own name, never through a shell or a search of PATH.

#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

class CViewerLauncher {
public:
    static constexpr const char* kProgramName = "Ryvo";

    CViewerLauncher() { InitViewer(); }
    ~CViewerLauncher() { StopViewer(); }
    CViewerLauncher(const CViewerLauncher&) = delete;
    CViewerLauncher& operator=(const CViewerLauncher&) = delete;

    void InitViewer();
    // 1 when a viewer runs already, or after the message box "モジュールが見つかりません。"
    // when it cannot be started; 0 when it was started.
    int StartViewer();
    // Ends a running viewer and waits until it has gone.
    void StopViewer();
    bool Running() const;

    // The viewer's file-system path: the program folder and kProgramName.
    static std::string ProgramPath();

private:
    // Waits for the viewer to end, then forgets it.
    void ViewerWaitThread(pid_t pid);

    mutable std::mutex m_mutex;
    pid_t m_process = 0;  // 0: none; kept until the wait thread has collected it
    std::thread m_wait;
};
