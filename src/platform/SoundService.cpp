#include "platform/SoundService.h"

#include "platform/InstalledService.h"

namespace {

class SilentSoundService final : public ISoundService {
public:
    bool PlayFile(const std::string&) override { return false; }
    bool Beep() override { return false; }
    bool Playing() const override { return false; }
};

InstalledService<ISoundService>& Installed() {
    // Never destroyed: a worker may still ask for it while the process ends.
    static auto* service = new InstalledService<ISoundService>(std::make_shared<SilentSoundService>());
    return *service;
}

}  // namespace

std::shared_ptr<ISoundService> SoundService() { return Installed().Get(); }

void InstallSoundService(std::shared_ptr<ISoundService> service) { Installed().Install(std::move(service)); }
