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
    static InstalledService<ISoundService> service(std::make_shared<SilentSoundService>());
    return service;
}

}  // namespace

std::shared_ptr<ISoundService> SoundService() { return Installed().Get(); }

void InstallSoundService(std::shared_ptr<ISoundService> service) { Installed().Install(std::move(service)); }
