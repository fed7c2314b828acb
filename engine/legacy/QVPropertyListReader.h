#pragma once
// Reads a property list in the binary ("bplist00") or the XML format,
// chosen by the first bytes. Property lists here come from files the
// program did not necessarily write, so the readers bound everything they
// accept (see QVPropertyListLimits) and report what does not fit.

#include "engine/legacy/QVPropertyListLimits.h"
#include "engine/legacy/QVPropertyListValue.h"
#include "platform/QVError.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <string>

class QVPropertyListReader {
public:
    // The top value, or nothing with `error` filled.
    static std::optional<QVPropertyListValue> read(QByteArrayView bytes, QVError *error,
                                                   const QVPropertyListLimits &limits = {});

    // Reads a whole regular file of at most `maxSize` bytes. Fills `error`
    // and answers nothing when it cannot be opened, is not a regular file
    // (a FIFO or a device would block or never end), is too large, or
    // fails to read.
    static std::optional<QByteArray> readFile(const std::string &path, int64_t maxSize, QVError *error);
};
