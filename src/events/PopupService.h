#pragma once
// The popup service as the core sees it: the event-action executor shows the popup
// text of an event through it, from its own thread, and goes on at once.
//
// The gui implements IPopupService (at most five system-modal information boxes open
// at a time, each on its own, the text cut to 511 bytes, further popups dropped) and
// installs it at start-up. Until then the default stands in: it shows nothing and
// keeps the newest kTextLimit texts for whoever wants to look.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IPopupService {
public:
    virtual ~IPopupService() = default;
    // Shows one popup with the CP932 text; returns at once.
    virtual void ShowPopupMessage(const std::string& text) = 0;
    // Marks every popup slot free; called once at start-up by the left control bar.
    virtual void ClearPopupMessages() = 0;
};

// The default: nothing shown, the texts kept.
class CPopupTexts final : public IPopupService {
public:
    static constexpr std::size_t kTextLimit = 100;

    void ShowPopupMessage(const std::string& text) override;
    void ClearPopupMessages() override;

    std::vector<std::string> Texts() const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_texts;
};

// The service in use; callers hold the pointer for the length of one call. nullptr
// puts the default back.
std::shared_ptr<IPopupService> PopupService();
void InstallPopupService(std::shared_ptr<IPopupService> service);
