/*
 * Parses a binary property list into a QVPropertyListValue without recursion. readTrailer() checks
 * the "bplist00" header, the 32-byte trailer and the offset table. run() then visits objects
 * depth-first, using an explicit stack of frames, one for each open container. Each object's value
 * is stored in values_ by its index once its state is Done. An object referenced twice is parsed
 * only once, and an object found InProgress again means a cycle. Limits on input size, object
 * count and nesting depth turn into LimitExceeded errors. Only the first failure is reported.
 */
#include "engine/legacy/QVBinaryPropertyListReader.h"

#include "engine/legacy/QVArchiveError.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint64_t headerSize = 8;
// Trailer layout used here: byte 6 is the offset width, byte 7 the reference width, then the
// object count, top object and offset table position as 8-byte big-endian fields.
constexpr uint64_t trailerSize = 32;

// An object's kind is the high nibble of its marker byte.
enum Kind : uint8_t {
    KindSimple = 0x0,
    KindInteger = 0x1,
    KindReal = 0x2,
    KindDate = 0x3,
    KindData = 0x4,
    KindASCIIString = 0x5,
    KindUTF16String = 0x6,
    KindUID = 0x8,
    KindArray = 0xA,
    KindDictionary = 0xD,
};

bool isContainer(uint8_t kind)
{
    return kind == KindArray || kind == KindDictionary;
}

bool hasCount(uint8_t kind)
{
    return kind == KindData || kind == KindASCIIString || kind == KindUTF16String || isContainer(kind);
}

// a + b <= limit, without overflow.
bool fitsBefore(uint64_t a, uint64_t b, uint64_t limit)
{
    uint64_t sum = 0;
    return !__builtin_add_overflow(a, b, &sum) && sum <= limit;
}

} // namespace

std::optional<QVPropertyListValue> QVBinaryPropertyListReader::read(QByteArrayView bytes,
                                                                    const QVPropertyListLimits &limits,
                                                                    QVError *error)
{
    QVBinaryPropertyListReader reader(bytes, limits);
    return reader.run(error);
}

QVBinaryPropertyListReader::QVBinaryPropertyListReader(QByteArrayView bytes, const QVPropertyListLimits &limits)
    : bytes_(bytes), limits_(limits)
{
    // Heights are kept in 16 bits.
    limits_.maxDepth = std::clamp(limits_.maxDepth, 1, 0xFFFF);
}

bool QVBinaryPropertyListReader::fail(const QString &detail)
{
    // Later failures keep the first detail and code, but still return false so callers stop.
    if (failure_.isEmpty()) {
        failure_ = detail;
        failureCode_ = QVArchiveErrorMalformed;
    }
    return false;
}

bool QVBinaryPropertyListReader::failLimit(const QString &detail)
{
    if (failure_.isEmpty()) {
        failure_ = detail;
        failureCode_ = QVArchiveErrorLimitExceeded;
    }
    return false;
}

std::optional<QVPropertyListValue> QVBinaryPropertyListReader::run(QVError *error)
{
    bool ok = readTrailer();
    if (ok) {
        // These three vectors are indexed by object number. readTrailer has already capped
        // objectCount_.
        states_.assign(objectCount_, Unvisited);
        heights_.assign(objectCount_, 0);
        values_.resize(objectCount_);
        ok = visit(topObject_);
    }
    while (ok && !stack_.empty()) {
        Frame &frame = stack_.back();
        // Each frame's references are visited one at a time. visit() may push a new frame on top,
        // which then runs before this one resumes.
        if (frame.next < frame.references) {
            uint64_t child = 0;
            ok = reference(frame, frame.next++, &child) && visit(child);
        } else {
            // The frame is copied before pop_back, because popping destroys the element it refers
            // to.
            const Frame finished = frame;
            stack_.pop_back();
            ok = finishContainer(finished);
        }
    }
    if (!ok) {
        QVSetError(error, QVArchiveError(QVArchiveErrorCode(failureCode_), failure_));
        return std::nullopt;
    }
    QVPropertyListValue top = std::move(values_[topObject_]);
    // Clearing values_ frees the per-object values that were copied into their containers.
    values_.clear();
    return top;
}

bool QVBinaryPropertyListReader::readUnsigned(uint64_t offset, unsigned width, uint64_t *value) const
{
    // Reads a big-endian unsigned integer of 1 to 8 bytes that must lie within the buffer. For
    // example, bytes 01 02 at width 2 give 258.
    if (width == 0 || width > 8 || !fitsBefore(offset, width, uint64_t(bytes_.size())))
        return false;
    uint64_t result = 0;
    for (unsigned i = 0; i < width; ++i)
        result = (result << 8) | uint8_t(bytes_[qsizetype(offset + i)]);
    *value = result;
    return true;
}

bool QVBinaryPropertyListReader::readTrailer()
{
    const uint64_t size = uint64_t(bytes_.size());
    if (int64_t(size) > limits_.maxInputSize)
        return failLimit(QStringLiteral("the property list is larger than %1 bytes").arg(limits_.maxInputSize));
    // The smallest accepted file is 42 bytes: an 8-byte header, one object byte, one table byte
    // and the 32-byte trailer.
    if (size < headerSize + 1 + 1 + trailerSize || std::memcmp(bytes_.data(), "bplist00", headerSize) != 0)
        return fail(QStringLiteral("no binary property list header and trailer"));
    const uint64_t trailer = size - trailerSize;
    offsetSize_ = uint8_t(bytes_[qsizetype(trailer + 6)]);
    referenceSize_ = uint8_t(bytes_[qsizetype(trailer + 7)]);
    // With at least 42 bytes, these trailer fields always lie within the buffer.
    readUnsigned(trailer + 8, 8, &objectCount_);
    readUnsigned(trailer + 16, 8, &topObject_);
    readUnsigned(trailer + 24, 8, &offsetTable_);
    if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8)
        return fail(QStringLiteral("invalid offset or reference size in the trailer"));
    if (objectCount_ == 0 || topObject_ >= objectCount_)
        return fail(QStringLiteral("invalid object count or top object in the trailer"));
    // The objects lie between the header and the offset table, the table
    // between the objects and the trailer.
    uint64_t tableSize = 0;
    // The table must start after the header and end at or before the trailer, with no overflow in
    // count times width.
    if (offsetTable_ <= headerSize || __builtin_mul_overflow(objectCount_, uint64_t(offsetSize_), &tableSize)
        || !fitsBefore(offsetTable_, tableSize, trailer))
        return fail(QStringLiteral("the offset table lies outside the file"));
    if (objectCount_ > limits_.maxObjectCount)
        return failLimit(QStringLiteral("more than %1 objects").arg(limits_.maxObjectCount));
    // Every index up to objectCount_ - 1 must fit in a reference. With 1-byte references, 256
    // objects pass (255 >> 8 is 0), but 257 fail.
    if (referenceSize_ < 8 && (objectCount_ - 1) >> (8 * referenceSize_) != 0)
        return fail(QStringLiteral("object references are too small for the object count"));
    return true;
}

bool QVBinaryPropertyListReader::objectOffset(uint64_t index, uint64_t *offset)
{
    if (index >= objectCount_)
        return fail(QStringLiteral("reference to object %1 of %2").arg(index).arg(objectCount_));
    // readTrailer checked that the whole table lies within the file, so this entry can be read.
    readUnsigned(offsetTable_ + index * offsetSize_, offsetSize_, offset);
    // Keeping offsets in [8, offsetTable_) lets readObject read the marker byte without another
    // check.
    if (*offset < headerSize || *offset >= offsetTable_)
        return fail(QStringLiteral("object %1 lies outside the object area").arg(index));
    return true;
}

// A count that does not fit in the marker's low nibble follows it as an
// integer object of 1, 2, 4 or 8 bytes.
bool QVBinaryPropertyListReader::readCount(uint64_t offset, uint64_t *count, uint64_t *next)
{
    if (offset >= offsetTable_)
        return fail(QStringLiteral("truncated object count"));
    const uint8_t marker = uint8_t(bytes_[qsizetype(offset)]);
    // A count must be an integer object of width 1, 2, 4 or 8. For example, marker 0x11 means a
    // 2-byte count.
    if (marker >> 4 != KindInteger || (marker & 0xF) > 3)
        return fail(QStringLiteral("invalid object count"));
    const unsigned width = 1u << (marker & 0xF);
    if (!fitsBefore(offset + 1, width, offsetTable_) || !readUnsigned(offset + 1, width, count))
        return fail(QStringLiteral("truncated object count"));
    *next = offset + 1 + width;
    return true;
}

bool QVBinaryPropertyListReader::checkPayload(const Object &object, uint64_t unitSize)
{
    uint64_t length = 0;
    // The payload is checked here once, so the data, string and reference readers can index the
    // bytes directly.
    if (__builtin_mul_overflow(object.count, unitSize, &length) || !fitsBefore(object.payload, length, offsetTable_))
        return fail(QStringLiteral("object of %1 elements runs past the object area").arg(object.count));
    return true;
}

bool QVBinaryPropertyListReader::readObject(uint64_t index, Object *object)
{
    uint64_t offset = 0;
    if (!objectOffset(index, &offset))
        return false;
    const uint8_t marker = uint8_t(bytes_[qsizetype(offset)]);
    object->kind = marker >> 4;
    object->info = marker & 0xF;
    object->payload = offset + 1;
    object->count = 0;
    // Kinds without a count check their own payload width in their readers.
    if (!hasCount(object->kind))
        return true;
    object->count = object->info;
    // A low nibble of 0xF means the count follows as an integer object, and the payload starts
    // after it.
    if (object->info == 0xF && !readCount(offset + 1, &object->count, &object->payload))
        return false;
    switch (object->kind) {
    case KindUTF16String:
        return checkPayload(*object, 2);
    case KindArray:
        return checkPayload(*object, referenceSize_);
    case KindDictionary:
        // A dictionary stores all its key references, then all its value references.
        return checkPayload(*object, 2 * uint64_t(referenceSize_));
    default:
        return checkPayload(*object, 1);
    }
}

bool QVBinaryPropertyListReader::reference(const Frame &frame, uint64_t position, uint64_t *index)
{
    // The payload check on the container guarantees that this position times the reference width
    // does not overflow.
    if (!readUnsigned(frame.object.payload + position * referenceSize_, referenceSize_, index))
        return fail(QStringLiteral("truncated object reference"));
    return true;
}

// Reads a scalar at once, or starts a container: its elements are visited
// from the stack, and the container is built when all of them are done.
bool QVBinaryPropertyListReader::visit(uint64_t index)
{
    if (index >= objectCount_)
        return fail(QStringLiteral("reference to object %1 of %2").arg(index).arg(objectCount_));
    // A finished object is reused, so a shared object is parsed only once.
    if (states_[index] == Done)
        return true;
    // An object still open on the stack means a reference cycle.
    if (states_[index] == InProgress)
        return fail(QStringLiteral("object %1 contains itself").arg(index));
    Object object;
    if (!readObject(index, &object))
        return false;
    if (!isContainer(object.kind)) {
        if (!readScalar(object, &values_[index]))
            return false;
        states_[index] = Done;
        heights_[index] = 1;
        return true;
    }
    // Depth is checked when a container is opened. An empty container is allowed through, because
    // it has no children to nest. Its height is still checked in finishContainer.
    if (stack_.size() + 1 >= size_t(limits_.maxDepth) && object.count > 0)
        return failLimit(QStringLiteral("values nested deeper than %1").arg(limits_.maxDepth));
    states_[index] = InProgress;
    // A dictionary frame walks its keys, then its values, as one run of references.
    const uint64_t references = object.kind == KindDictionary ? 2 * object.count : object.count;
    stack_.push_back(Frame{index, object, references, 0});
    return true;
}

bool QVBinaryPropertyListReader::finishContainer(const Frame &frame)
{
    unsigned height = 0;
    const auto child = [&](uint64_t position, uint64_t *index) {
        if (!reference(frame, position, index))
            return false;
        // By now every child is Done: it was a scalar, it was already finished, or its frame ran
        // to the end above this one.
        height = std::max<unsigned>(height, heights_[*index]);
        return true;
    };
    QVPropertyListValue value;
    if (frame.object.kind == KindArray) {
        QVPropertyListValue::Array elements;
        elements.reserve(frame.object.count);
        for (uint64_t i = 0; i < frame.object.count; ++i) {
            uint64_t index = 0;
            if (!child(i, &index))
                return false;
            // The child's value is copied, so a shared object appears in full at each place that
            // references it.
            elements.push_back(values_[index]);
        }
        value = QVPropertyListValue::array(std::move(elements));
    } else {
        QVPropertyListValue::Dictionary entries;
        entries.reserve(frame.object.count);
        for (uint64_t i = 0; i < frame.object.count; ++i) {
            uint64_t key = 0;
            uint64_t object = 0;
            if (!child(i, &key) || !child(frame.object.count + i, &object))
                return false;
            // Keys must be strings; any other type fails as malformed.
            if (values_[key].type() != QVPropertyListValue::Type::String)
                return fail(QStringLiteral("dictionary key %1 is not a string").arg(key));
            entries.emplace_back(values_[key].toString(), values_[object]);
        }
        value = QVPropertyListValue::dictionary(std::move(entries));
    }
    // Heights catch the depth of a shared subtree that was finished earlier, at a shallower point
    // in the stack.
    if (height + 1 > unsigned(limits_.maxDepth))
        return failLimit(QStringLiteral("values nested deeper than %1").arg(limits_.maxDepth));
    values_[frame.index] = std::move(value);
    // height + 1 is at most maxDepth, which is at most 0xFFFF, so the value fits in 16 bits.
    heights_[frame.index] = uint16_t(height + 1);
    states_[frame.index] = Done;
    return true;
}

bool QVBinaryPropertyListReader::readScalar(const Object &object, QVPropertyListValue *value)
{
    switch (object.kind) {
    case KindSimple:
        switch (object.info) {
        // The simple markers accepted are 0x00 (null), 0x08 (false) and 0x09 (true).
        case 0x0:
            *value = QVPropertyListValue();
            return true;
        case 0x8:
        case 0x9:
            *value = QVPropertyListValue::boolean(object.info == 0x9);
            return true;
        default:
            return fail(QStringLiteral("unknown object marker 0x0%1").arg(int(object.info), 0, 16));
        }
    case KindInteger:
        return readInteger(object, value);
    case KindReal:
        return readReal(object, value);
    case KindDate:
        return readDate(object, value);
    case KindData:
        *value = QVPropertyListValue::data(
            QByteArray(bytes_.data() + object.payload, qsizetype(object.count)));
        return true;
    case KindASCIIString:
        return readASCIIString(object, value);
    case KindUTF16String:
        return readUTF16String(object, value);
    case KindUID:
        return readUID(object, value);
    default:
        return fail(QStringLiteral("unsupported object type 0x%1").arg(int(object.kind), 0, 16));
    }
}

// 1, 2 and 4 byte integers are unsigned, 8 byte ones signed; 16 byte ones
// are accepted while the value fits in 64 bits, signed or unsigned.
bool QVBinaryPropertyListReader::readInteger(const Object &object, QVPropertyListValue *value)
{
    // info 0 to 4 gives widths of 1, 2, 4, 8 and 16 bytes.
    if (object.info > 4)
        return fail(QStringLiteral("integer of unsupported width"));
    const unsigned width = 1u << object.info;
    if (!fitsBefore(object.payload, width, offsetTable_))
        return fail(QStringLiteral("truncated integer"));
    if (width <= 8) {
        uint64_t bits = 0;
        readUnsigned(object.payload, width, &bits);
        *value = width == 8 ? QVPropertyListValue::integer(int64_t(bits)) : QVPropertyListValue::unsignedInteger(bits);
        return true;
    }
    uint64_t high = 0;
    uint64_t low = 0;
    readUnsigned(object.payload, 8, &high);
    readUnsigned(object.payload + 8, 8, &low);
    if (high == 0) {
        *value = QVPropertyListValue::unsignedInteger(low);
        return true;
    }
    // A high word of all ones, with the low word's top bit set, is a negative 64-bit value. For
    // example, sixteen FF bytes give -1.
    if (high == ~uint64_t(0) && (low >> 63) != 0) {
        *value = QVPropertyListValue::integer(int64_t(low));
        return true;
    }
    return fail(QStringLiteral("integer out of the 64-bit range"));
}

bool QVBinaryPropertyListReader::readReal(const Object &object, QVPropertyListValue *value)
{
    // info 2 means a 4-byte float, which is widened to double; info 3 means an 8-byte double.
    if (object.info != 2 && object.info != 3)
        return fail(QStringLiteral("real of unsupported width"));
    const unsigned width = 1u << object.info;
    uint64_t bits = 0;
    if (!fitsBefore(object.payload, width, offsetTable_) || !readUnsigned(object.payload, width, &bits))
        return fail(QStringLiteral("truncated real"));
    if (width == 4)
        *value = QVPropertyListValue::real(double(std::bit_cast<float>(uint32_t(bits))));
    else
        *value = QVPropertyListValue::real(std::bit_cast<double>(bits));
    return true;
}

bool QVBinaryPropertyListReader::readDate(const Object &object, QVPropertyListValue *value)
{
    uint64_t bits = 0;
    if (object.info != 3)
        return fail(QStringLiteral("date of unsupported width"));
    if (!fitsBefore(object.payload, 8, offsetTable_) || !readUnsigned(object.payload, 8, &bits))
        return fail(QStringLiteral("truncated date"));
    *value = QVPropertyListValue::dateSince2001(std::bit_cast<double>(bits));
    return true;
}

bool QVBinaryPropertyListReader::readASCIIString(const Object &object, QVPropertyListValue *value)
{
    const char *text = bytes_.data() + object.payload;
    const qsizetype length = qsizetype(object.count);
    // The bytes were bounded by checkPayload. Any byte of 0x80 or above fails rather than being
    // read as Latin-1.
    for (qsizetype i = 0; i < length; ++i)
        if (uint8_t(text[i]) >= 0x80)
            return fail(QStringLiteral("non-ASCII byte in an ASCII string"));
    *value = QVPropertyListValue::string(QString::fromLatin1(text, length));
    return true;
}

bool QVBinaryPropertyListReader::readUTF16String(const Object &object, QVPropertyListValue *value)
{
    const qsizetype length = qsizetype(object.count);
    QString text(length, Qt::Uninitialized);
    const auto *source = reinterpret_cast<const uint8_t *>(bytes_.data() + object.payload);
    QChar *target = text.data();
    for (qsizetype i = 0; i < length; ++i)
        target[i] = QChar(char16_t((source[2 * i] << 8) | source[2 * i + 1]));
    *value = QVPropertyListValue::string(std::move(text));
    return true;
}

bool QVBinaryPropertyListReader::readUID(const Object &object, QVPropertyListValue *value)
{
    // The width is the nibble plus one; for example, marker 0x80 means a 1-byte index.
    const unsigned width = object.info + 1u;
    uint64_t index = 0;
    if (width > 8 || !fitsBefore(object.payload, width, offsetTable_) || !readUnsigned(object.payload, width, &index))
        return fail(QStringLiteral("truncated or oversized object reference"));
    *value = QVPropertyListValue::uid(index);
    return true;
}
