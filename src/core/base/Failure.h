#pragma once
// A failure raised by a file routine or the serial port. Handlers that expect one catch it and
// report it; any other reaches the last-resort error box.
#include <QString>

#include <exception>

namespace kelotari {

class Failure : public std::exception {
public:
    explicit Failure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    // A failure with the system's reason for it, shown on a line of its own below the message.
    Failure(QString message, QString reason)
        : m_message(std::move(message)), m_reason(std::move(reason)),
          m_utf8((m_message + QLatin1Char('\n') + m_reason).toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const QString& reason() const noexcept { return m_reason; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_reason;
    QByteArray m_utf8;
};

// The last-resort error box's text: a full stop is appended when the last character sorts
// after "." (so "... code: 2)" stays as it is, "Unable to write to x.INI" gets one).
QString lastResortText(const QString& message);
// The box's text of a failure: lastResortText of its message, then its reason when it has one.
QString lastResortText(const Failure& failure);

// A "could not write" message as every save path shows it: the message, and below it the
// system's reason (the error text of the call that failed) when there is one.
QString withReason(const QString& message, const QString& reason);

} // namespace kelotari
