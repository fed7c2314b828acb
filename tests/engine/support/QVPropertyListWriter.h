#pragma once
// Test-only: writes property lists in the binary ("bplist00") and XML
// formats, so tests and fuzz seeds can make archives without any file of
// another system. The product never writes property lists.

#include "engine/legacy/QVPropertyListValue.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

class QVPropertyListWriter {
public:
    struct BinaryOptions {
        // Widths of object references and offsets, at least these many bytes
        // (more when needed), to exercise every width the reader accepts.
        int minimumReferenceSize = 1;
        int minimumOffsetSize = 1;
    };

    static QByteArray toBinary(const QVPropertyListValue &value, const BinaryOptions &options);
    static QByteArray toBinary(const QVPropertyListValue &value) { return toBinary(value, BinaryOptions()); }
    static QByteArray toXML(const QVPropertyListValue &value);

    // Building blocks for hand-made binary lists, broken ones included.
    // One object: marker nibbles, then the count as an integer object when
    // it does not fit in the low nibble.
    static QByteArray marker(uint8_t kind, uint64_t count);
    // A big-endian unsigned number of `width` bytes.
    static QByteArray bigEndian(uint64_t value, int width);
    // The encoded object of a scalar value (not an array or dictionary).
    static QByteArray scalarObject(const QVPropertyListValue &value);
    // Header, the objects in order, the offset table and the trailer.
    static QByteArray assembleBinary(const std::vector<QByteArray> &objects, uint64_t topObject, int referenceSize,
                                     int offsetSize);
};
