#pragma once
// A failure passed back to a caller: a domain, a code and a text the user
// can read. Functions that can fail take a `QVError *` out-parameter that
// may be null.

#include <QString>

inline constexpr const char *QVSQLiteErrorDomain = "com.tamberlow.Quorvane.SQLite";
inline constexpr const char *QVScanErrorDomain = "com.tamberlow.Quorvane.Scan";
inline constexpr const char *QVVolumeAccessErrorDomain = "com.tamberlow.Quorvane.VolumeAccess";
inline constexpr const char *QVPOSIXErrorDomain = "com.tamberlow.Quorvane.POSIX";

struct QVError {
    QString domain;
    int code = 0;
    QString localizedDescription;

    bool isNull() const { return domain.isEmpty() && code == 0 && localizedDescription.isEmpty(); }
    bool operator==(const QVError &) const = default;

    // An error of the POSIX domain with the system's text for `errnoValue`.
    static QVError fromErrno(int errnoValue);
    // The same, with the text prefixed by `context` and ": ".
    static QVError fromErrno(int errnoValue, const QString &context);
};

// Stores `error` into `out` when `out` is not null.
inline void QVSetError(QVError *out, const QVError &error)
{
    if (out)
        *out = error;
}

// The system's text for an errno value (strerror_r, thread-safe).
QString QVErrnoDescription(int errnoValue);
