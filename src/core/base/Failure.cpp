/*
 * Builds the text for the last-resort error box. It adds a full stop where the message needs one,
 * then puts the failure's reason after a carriage return when it has one.
 */
#include "base/Failure.h"

namespace kelotari {

QString lastResortText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString withReason(const QString& message, const QString& reason) {
    if (reason.isEmpty())
        return message;
    return message + QLatin1Char('\r') + reason;
}

QString lastResortText(const Failure& failure) {
    return withReason(lastResortText(failure.message()), failure.reason());
}

} // namespace kelotari
