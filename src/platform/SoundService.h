#pragma once
// The station's one sound service, shared by the event sounds and the alarm sound.
// A sound is never cut off by another: while one plays, further requests are dropped.
// Requests return at once; the sound plays on the service's own thread.

#include <memory>
#include <string>

class ISoundService {
public:
    virtual ~ISoundService() = default;
    // Starts playing a wave file (file-system path). false when nothing was started:
    // a sound is playing, or the file is missing.
    virtual bool PlayFile(const std::string& path) = 0;
    // Starts a short beep; false when a sound is playing.
    virtual bool Beep() = 0;
    // Whether a sound is playing now.
    virtual bool Playing() const = 0;
};

// The service in use; callers hold the pointer for the length of one call. Without an
// installed service nothing is played and every request returns false.
std::shared_ptr<ISoundService> SoundService();
void InstallSoundService(std::shared_ptr<ISoundService> service);
