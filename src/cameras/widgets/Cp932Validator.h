#pragma once
// Refuses typed or pasted text that CP932 cannot hold or that takes more than a number
// of CP932 bytes, so that what a field shows is what is stored.

#include <QValidator>

#include <cstddef>

class CCp932Validator : public QValidator {
public:
    CCp932Validator(std::size_t maxBytes, QObject* parent);

    State validate(QString& input, int& pos) const override;

private:
    std::size_t m_maxBytes;
};
