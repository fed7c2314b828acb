#pragma once
// Reads a binary property list ("bplist00"): a header, the objects, a
// table of object offsets and a 32-byte trailer. Objects refer to each
// other by index; an object referred to from several places is read once
// and shared. The input is untrusted: the trailer, every offset, size and
// reference is checked, reference loops and too deep nesting are errors,
// and the work is done with an explicit stack.

#include "engine/legacy/QVPropertyListLimits.h"
#include "engine/legacy/QVPropertyListValue.h"
#include "platform/QVError.h"

#include <QByteArrayView>

#include <optional>
#include <vector>

class QVBinaryPropertyListReader {
public:
    // The top object, or nothing with `error` filled.
    static std::optional<QVPropertyListValue> read(QByteArrayView bytes, const QVPropertyListLimits &limits,
                                                   QVError *error);

private:
    struct Object {
        uint8_t kind = 0;      // high nibble of the marker
        uint8_t info = 0;      // low nibble
        uint64_t count = 0;    // elements, bytes or code units
        uint64_t payload = 0;  // offset of the first byte after the marker and count
    };
    struct Frame {
        uint64_t index;
        Object object;
        uint64_t references; // references to read: count, or 2 * count for dictionaries
        uint64_t next;
    };

    QVBinaryPropertyListReader(QByteArrayView bytes, const QVPropertyListLimits &limits);
    std::optional<QVPropertyListValue> run(QVError *error);

    bool fail(const QString &detail);
    bool failLimit(const QString &detail);
    bool readTrailer();
    bool readUnsigned(uint64_t offset, unsigned width, uint64_t *value) const;
    bool objectOffset(uint64_t index, uint64_t *offset);
    bool readObject(uint64_t index, Object *object);
    bool readCount(uint64_t offset, uint64_t *count, uint64_t *next);
    bool checkPayload(const Object &object, uint64_t unitSize);
    bool reference(const Frame &frame, uint64_t position, uint64_t *index);

    bool visit(uint64_t index);
    bool finishContainer(const Frame &frame);
    bool readScalar(const Object &object, QVPropertyListValue *value);
    bool readInteger(const Object &object, QVPropertyListValue *value);
    bool readReal(const Object &object, QVPropertyListValue *value);
    bool readDate(const Object &object, QVPropertyListValue *value);
    bool readASCIIString(const Object &object, QVPropertyListValue *value);
    bool readUTF16String(const Object &object, QVPropertyListValue *value);
    bool readUID(const Object &object, QVPropertyListValue *value);

    enum State : uint8_t { Unvisited, InProgress, Done };

    QByteArrayView bytes_;
    QVPropertyListLimits limits_;
    QString failure_;
    int failureCode_ = 0;

    unsigned offsetSize_ = 0;
    unsigned referenceSize_ = 0;
    uint64_t objectCount_ = 0;
    uint64_t topObject_ = 0;
    uint64_t offsetTable_ = 0;

    std::vector<uint8_t> states_;
    std::vector<uint16_t> heights_;
    std::vector<QVPropertyListValue> values_;
    std::vector<Frame> stack_;
};
