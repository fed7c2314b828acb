#pragma once
// Errors of reading property lists and keyed archives. Archives come from
// files on disk and are treated as untrusted: every way they can be wrong
// ends in one of these errors, never in a crash or an endless loop.

#include "platform/QVError.h"

inline constexpr const char *QVArchiveErrorDomain = "com.tamberlow.Quorvane.Archive";

enum QVArchiveErrorCode {
    // The bytes are not a well-formed property list.
    QVArchiveErrorMalformed = 1,
    // Well-formed, but larger or deeper than the reader accepts.
    QVArchiveErrorLimitExceeded = 2,
    // A property list, but not a keyed archive of the expected objects.
    QVArchiveErrorUnexpectedContent = 3,
};

// An archive error whose description names what was wrong.
inline QVError QVArchiveError(QVArchiveErrorCode code, const QString &detail)
{
    return QVError{QString::fromLatin1(QVArchiveErrorDomain), int(code),
                   QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format (%1).")
                       .arg(detail)};
}
