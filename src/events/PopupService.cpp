/*
 * Holds the popup service in a process-wide holder that starts with a CPopupTexts. That default
 * only records the texts, under a mutex, in a bounded queue.
 */
#include "events/PopupService.h"

#include "platform/InstalledService.h"

namespace {

InstalledService<IPopupService>& Installed() {
    // Never destroyed: a worker may still ask for it while the process ends.
    static auto* service = new InstalledService<IPopupService>(std::make_shared<CPopupTexts>());
    return *service;
}

}  // namespace

void CPopupTexts::ShowPopupMessage(const std::string& text) {
    std::lock_guard lock(m_mutex);
    // At the limit the oldest text is dropped, so the 101st text removes the first one.
    if (m_texts.size() >= kTextLimit) m_texts.pop_front();
    m_texts.push_back(text);
}

// The default shows no boxes, so it has no slots to free.
void CPopupTexts::ClearPopupMessages() {}

std::vector<std::string> CPopupTexts::Texts() const {
    std::lock_guard lock(m_mutex);
    return {m_texts.begin(), m_texts.end()};
}

std::shared_ptr<IPopupService> PopupService() { return Installed().Get(); }

void InstallPopupService(std::shared_ptr<IPopupService> service) { Installed().Install(std::move(service)); }
