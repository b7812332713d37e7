/*
 * Accepts text only when it converts to CP932 in at most m_maxBytes bytes. Anything else is
 * Invalid, never Intermediate, so the edit refuses the change outright.
 */
#include "cameras/widgets/Cp932Validator.h"

#include "app/widgets/QtText.h"

CCp932Validator::CCp932Validator(std::size_t maxBytes, QObject* parent) : QValidator(parent), m_maxBytes(maxBytes) {}

QValidator::State CCp932Validator::validate(QString& input, int&) const {
    const std::optional<std::string> bytes = Cp932(input);
    return bytes && bytes->size() <= m_maxBytes ? Acceptable : Invalid;
}
