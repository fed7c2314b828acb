#pragma once
// Reads an XML property list (<plist> holding one value of dict, array,
// string, key, integer, real, date, data, true and false elements). A
// dictionary whose only key is "CF$UID" with an integer value is a keyed
// archive's object reference and becomes a UID value, as the binary form
// stores it. The input is untrusted: size, value count and nesting are
// bounded, and the work is done with an explicit stack.

#include "engine/legacy/QVPropertyListLimits.h"
#include "engine/legacy/QVPropertyListValue.h"
#include "platform/QVError.h"

#include <QByteArrayView>
#include <QXmlStreamReader>

#include <optional>
#include <vector>

class QVXMLPropertyListReader {
public:
    // The plist's value, or nothing with `error` filled.
    static std::optional<QVPropertyListValue> read(QByteArrayView bytes, const QVPropertyListLimits &limits,
                                                   QVError *error);

private:
    struct Frame {
        bool dictionary = false;
        QVPropertyListValue::Array elements;
        QVPropertyListValue::Dictionary entries;
        std::optional<QString> pendingKey;
    };

    QVXMLPropertyListReader(QByteArrayView bytes, const QVPropertyListLimits &limits);
    std::optional<QVPropertyListValue> run(QVError *error);

    bool fail(const QString &detail);
    bool failLimit(const QString &detail);
    bool startElement();
    bool endElement();
    bool countValue();
    bool readKey();
    bool readScalar(QStringView name, QVPropertyListValue *value);
    bool deliver(QVPropertyListValue value);
    static QVPropertyListValue finishDictionary(QVPropertyListValue::Dictionary entries);

    static bool parseInteger(QStringView text, QVPropertyListValue *value);
    static bool parseReal(QStringView text, double *value);
    static bool parseDate(QStringView text, double *secondsSince1970);

    QByteArray bytes_;
    QVPropertyListLimits limits_;
    QXmlStreamReader xml_;
    QString failure_;
    int failureCode_ = 0;
    bool insidePlist_ = false;
    bool plistClosed_ = false;
    std::optional<QVPropertyListValue> result_;
    std::vector<Frame> stack_;
    uint64_t valueCount_ = 0;
};
