/*
 * Builds POSIX-domain errors whose text is the system's description of an errno value, optionally
 * prefixed by a context.
 */
#include "platform/QVError.h"

#include <cstring>

QString QVErrnoDescription(int errnoValue)
{
    char buffer[256] = {};
    // GNU strerror_r may return a static string instead of filling buffer.
    const char *text = ::strerror_r(errnoValue, buffer, sizeof buffer);
    // The system's text is decoded in the locale's encoding.
    return QString::fromLocal8Bit(text ? text : buffer);
}

QVError QVError::fromErrno(int errnoValue)
{
    return QVError{QVPOSIXErrorDomain, errnoValue, QVErrnoDescription(errnoValue)};
}

QVError QVError::fromErrno(int errnoValue, const QString &context)
{
    return QVError{QVPOSIXErrorDomain, errnoValue, context + QStringLiteral(": ") + QVErrnoDescription(errnoValue)};
}
