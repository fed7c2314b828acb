/*
 * Serialises a property-list value tree either as a binary plist starting "bplist00" or as XML
 * plist text. For binary, toBinary numbers every value breadth first, with dictionary keys made
 * into separate string objects. It then codes each object as marker bytes and big-endian fields,
 * and assembleBinary lays out the objects, the offset table and the trailer. Reference and offset
 * widths are the smallest of 1, 2, 4 or 8 bytes that fit, never below the options' minimums. toXML
 * walks the tree with an explicit stack and writes scalars through writeScalarXML.
 */
#include "support/QVPropertyListWriter.h"

#include <QDateTime>
#include <QXmlStreamWriter>

#include <bit>
#include <cmath>

namespace {

using Type = QVPropertyListValue::Type;

int bytesFor(uint64_t value)
{
    // Doubles the width through 1, 2, 4 and 8 until the value fits: 300 needs 2 bytes, and 70000
    // needs 4.
    int width = 1;
    while (width < 8 && (value >> (8 * width)) != 0)
        width *= 2;
    return width;
}

bool isASCII(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
    // Seventeen significant digits are enough to read back the same double.
    return QString::number(value, 'g', 17);
}

QString dateText(double secondsSince1970)
{
    // Flooring keeps the fraction in [0, 1), including for times before 1970.
    const double whole = std::floor(secondsSince1970);
    QString text = QDateTime::fromSecsSinceEpoch(qint64(whole), Qt::UTC).toString(Qt::ISODate);
    const double fraction = secondsSince1970 - whole;
    if (fraction > 0) {
        // For 1.5, the base text is "1970-01-01T00:00:01Z", the fraction "0.500000000" is trimmed
        // to "0.5", and ".5" is inserted to give "1970-01-01T00:00:01.5Z".
        QString digits = QString::number(fraction, 'f', 9);
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text.insert(text.size() - 1, digits.mid(1)); // before the "Z"
    }
    return text;
}

void writeScalarXML(QXmlStreamWriter &xml, const QVPropertyListValue &value)
{
    switch (value.type()) {
    case Type::Boolean:
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case Type::Integer:
        // Non-negative integers print as unsigned, so values of 2^63 and above keep their digits.
        xml.writeTextElement(QStringLiteral("integer"), value.isNegativeInteger()
                                                            ? QString::number(value.toInt64())
                                                            : QString::number(value.toUInt64()));
        break;
    case Type::Real:
        xml.writeTextElement(QStringLiteral("real"), realText(value.toReal()));
        break;
    case Type::Date:
        xml.writeTextElement(QStringLiteral("date"), dateText(value.toDateSince1970()));
        break;
    case Type::String:
        xml.writeTextElement(QStringLiteral("string"), value.toString());
        break;
    case Type::Data:
        xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toData().toBase64()));
        break;
    case Type::UID:
        // A UID has no element of its own, so it is written as a dictionary with the single key
        // CF$UID.
        xml.writeStartElement(QStringLiteral("dict"));
        xml.writeTextElement(QStringLiteral("key"), QStringLiteral("CF$UID"));
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toUID()));
        xml.writeEndElement();
        break;
    default: // null has no XML form; an empty string stands in
        xml.writeEmptyElement(QStringLiteral("string"));
        break;
    }
}

} // namespace

QByteArray QVPropertyListWriter::bigEndian(uint64_t value, int width)
{
    // Writes the most significant byte first and drops bytes beyond `width`, so (0x1234, 2) gives
    // 12 34.
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xFF);
    return bytes;
}

QByteArray QVPropertyListWriter::marker(uint8_t kind, uint64_t count)
{
    QByteArray bytes;
    // Counts below 15 fit in the marker's low four bits. Larger counts set those bits to 0xF and
    // follow with an integer object: 20 gives the marker, 0x10, 0x14, and 300 gives the marker,
    // 0x11, 0x01, 0x2C.
    if (count < 15) {
        bytes.append(char((kind << 4) | count));
        return bytes;
    }
    bytes.append(char((kind << 4) | 0xF));
    const int width = bytesFor(count);
    bytes.append(char(0x10 | std::countr_zero(unsigned(width))));
    bytes.append(bigEndian(count, width));
    return bytes;
}

QByteArray QVPropertyListWriter::scalarObject(const QVPropertyListValue &value)
{
    QByteArray bytes;
    switch (value.type()) {
    case Type::Null:
        bytes.append('\x00');
        break;
    case Type::Boolean:
        bytes.append(value.toBool() ? '\x09' : '\x08');
        break;
    case Type::Integer:
        // Negative integers take 8 bytes from toUInt64(). Values of 2^63 and above take a 16-byte
        // form whose upper half is zero. All others use the narrowest fitting width, with its
        // power of two in the low bits.
        if (value.isNegativeInteger()) {
            bytes.append('\x13').append(bigEndian(value.toUInt64(), 8));
        } else if (value.toUInt64() >> 63) {
            bytes.append('\x14').append(bigEndian(0, 8)).append(bigEndian(value.toUInt64(), 8));
        } else {
            const int width = bytesFor(value.toUInt64());
            bytes.append(char(0x10 | std::countr_zero(unsigned(width)))).append(bigEndian(value.toUInt64(), width));
        }
        break;
    case Type::Real:
        // The double's bits are written unchanged, in big-endian order.
        bytes.append('\x23').append(bigEndian(std::bit_cast<uint64_t>(value.toReal()), 8));
        break;
    case Type::Date:
        // Binary dates count from 2001, while the XML form writes 1970-based text.
        bytes.append('\x33').append(bigEndian(std::bit_cast<uint64_t>(value.toDateSince2001()), 8));
        break;
    case Type::Data:
        bytes.append(marker(0x4, uint64_t(value.toData().size()))).append(value.toData());
        break;
    case Type::String:
        // ASCII strings take one byte per character. Other strings take two bytes per UTF-16 code
        // unit, with the count given in code units.
        if (isASCII(value.toString())) {
            bytes.append(marker(0x5, uint64_t(value.toString().size()))).append(value.toString().toLatin1());
        } else {
            bytes.append(marker(0x6, uint64_t(value.toString().size())));
            for (QChar c : value.toString())
                bytes.append(bigEndian(c.unicode(), 2));
        }
        break;
    case Type::UID: {
        int width = 1;
        // UID widths grow one byte at a time, unlike integers, so UID 300 gives 0x81 followed by
        // 01 2C.
        while (width < 8 && (value.toUID() >> (8 * width)) != 0)
            ++width;
        bytes.append(char(0x80 | (width - 1))).append(bigEndian(value.toUID(), width));
        break;
    }
    case Type::Array:
    // Containers yield no bytes here, because toBinary codes them with their references.
    case Type::Dictionary:
        break;
    }
    return bytes;
}

QByteArray QVPropertyListWriter::assembleBinary(const std::vector<QByteArray> &objects, uint64_t topObject,
                                                int referenceSize, int offsetSize)
{
    QByteArray bytes("bplist00");
    std::vector<uint64_t> offsets;
    for (const QByteArray &object : objects) {
        // Offsets count from the start of the file, including the header.
        offsets.push_back(uint64_t(bytes.size()));
        bytes.append(object);
    }
    const uint64_t table = uint64_t(bytes.size());
    for (uint64_t offset : offsets)
        bytes.append(bigEndian(offset, offsetSize));
    // The trailer holds six zero bytes and the offset and reference widths, followed by the object
    // count, the top object index and the offset table's position, each in 8 bytes.
    bytes.append(QByteArray(6, '\0'));
    bytes.append(char(offsetSize)).append(char(referenceSize));
    bytes.append(bigEndian(objects.size(), 8)).append(bigEndian(topObject, 8)).append(bigEndian(table, 8));
    return bytes;
}

QByteArray QVPropertyListWriter::toBinary(const QVPropertyListValue &value, const BinaryOptions &options)
{
    // Number every value breadth first; dictionary keys become string objects.
    struct Item {
        // value is null for a dictionary key, whose string is held in key instead. references is
        // filled only for containers.
        const QVPropertyListValue *value;
        QVPropertyListValue key;
        std::vector<uint64_t> references;
    };
    std::vector<Item> items;
    items.push_back({&value, {}, {}});
    // items.size() is read on every pass, so appended values are visited in turn. `current` points
    // into the source tree, not into items, so items growing does not move it.
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].value)
            continue; // a dictionary key: a string
        const QVPropertyListValue *current = items[i].value;
        std::vector<uint64_t> references;
        if (current->type() == Type::Array) {
            for (const QVPropertyListValue &element : current->toArray()) {
                references.push_back(items.size());
                items.push_back({&element, {}, {}});
            }
        } else if (current->type() == Type::Dictionary) {
            // All keys are numbered before any value, which matches the binary dictionary layout
            // of key references followed by value references.
            for (const auto &entry : current->toDictionary()) {
                references.push_back(items.size());
                items.push_back({nullptr, QVPropertyListValue::string(entry.first), {}});
            }
            for (const auto &entry : current->toDictionary()) {
                references.push_back(items.size());
                items.push_back({&entry.second, {}, {}});
            }
        }
        items[i].references = std::move(references);
    }
    // The width must fit the largest index, so 300 objects need 2-byte references.
    const int referenceSize = std::max(options.minimumReferenceSize, bytesFor(items.size()));
    std::vector<QByteArray> objects;
    objects.reserve(items.size());
    for (const Item &item : items) {
        const QVPropertyListValue &current = item.value ? *item.value : item.key;
        QByteArray object;
        if (current.type() == Type::Array || current.type() == Type::Dictionary) {
            const uint64_t count = current.type() == Type::Array ? current.toArray().size()
                                                                 : current.toDictionary().size();
            object = marker(current.type() == Type::Array ? 0xA : 0xD, count);
            for (uint64_t reference : item.references)
                object.append(bigEndian(reference, referenceSize));
        } else {
            object = scalarObject(current);
        }
        objects.push_back(std::move(object));
    }
    // Starting after the 8-byte header, end reaches the start of the offset table and so bounds
    // every offset.
    uint64_t end = 8;
    for (const QByteArray &object : objects)
        end += uint64_t(object.size());
    const int offsetSize = std::max(options.minimumOffsetSize, bytesFor(end));
    // The root was numbered first, so the top object is index 0.
    return assembleBinary(objects, 0, referenceSize, offsetSize);
}

QByteArray QVPropertyListWriter::toXML(const QVPropertyListValue &value)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // Each frame is a container being written and the next element.
    struct Frame {
        const QVPropertyListValue *container;
        size_t next;
    };
    std::vector<Frame> stack;
    // A container opens its element and gets a frame, while a scalar is written at once.
    const auto open = [&](const QVPropertyListValue &v) {
        if (v.type() == Type::Array || v.type() == Type::Dictionary) {
            xml.writeStartElement(v.type() == Type::Array ? QStringLiteral("array") : QStringLiteral("dict"));
            stack.push_back({&v, 0});
        } else {
            writeScalarXML(xml, v);
        }
    };
    open(value);
    while (!stack.empty()) {
        Frame &frame = stack.back();
        const bool isArray = frame.container->type() == Type::Array;
        const size_t count = isArray ? frame.container->toArray().size() : frame.container->toDictionary().size();
        // Once every element has been written, the container's element is closed and its frame
        // popped.
        if (frame.next == count) {
            xml.writeEndElement();
            stack.pop_back();
            continue;
        }
        // next is advanced before open, because open may push onto the stack and move the frame
        // that `frame` refers to.
        const size_t index = frame.next++;
        if (isArray) {
            open(frame.container->toArray()[index]);
        } else {
            const auto &entry = frame.container->toDictionary()[index];
            xml.writeTextElement(QStringLiteral("key"), entry.first);
            open(entry.second);
        }
    }
    // Closes the plist element opened before the walk.
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}
