/*
 * Tests QVPropertyListReader on binary and XML property lists made by QVPropertyListWriter or
 * assembled object by object. Round trips at every reference and offset width check that values
 * come back equal, and further tests check exact integers, UTF-16 strings, shared objects and XML
 * details. Two tables of malformed input must each fail with QVArchiveErrorMalformed in the
 * archive domain, and the limits on depth, object count and input size must each fail with
 * QVArchiveErrorLimitExceeded. The last test covers readFile, which takes only regular files
 * within a size limit.
 */
#include "engine/legacy/QVArchiveError.h"
#include "engine/legacy/QVPropertyListReader.h"
#include "support/QVPropertyListWriter.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include <sys/stat.h>

namespace {

using Value = QVPropertyListValue;
using Writer = QVPropertyListWriter;

// Every kind of value, boundary integers, texts beyond ASCII (an emoji is
// a UTF-16 surrogate pair) and containers long enough that their counts no
// longer fit in the marker.
Value sampleValue()
{
    // The values straddle the points where an integer's width grows: 255/256, 65535/65536 and
    // 2^32, up to the largest int64_t and uint64_t.
    Value::Array integers;
    for (uint64_t v : {uint64_t(0), uint64_t(255), uint64_t(256), uint64_t(65535), uint64_t(65536),
                       uint64_t(1) << 32, uint64_t(std::numeric_limits<int64_t>::max()),
                       std::numeric_limits<uint64_t>::max()})
        integers.push_back(Value::unsignedInteger(v));
    // With eight unsigned values before it, -1 sits at index 8 and INT64_MIN at index 9, the
    // indexes ReadsValuesExactly checks.
    integers.push_back(Value::integer(-1));
    integers.push_back(Value::integer(std::numeric_limits<int64_t>::min()));
    Value::Array many;
    // Three hundred elements is more than a one-byte count can hold.
    for (int i = 0; i < 300; ++i)
        many.push_back(Value::integer(i));
    Value::Dictionary wide;
    for (int i = 0; i < 20; ++i)
        wide.emplace_back(QStringLiteral("key%1").arg(i), Value::string(QString(i, QLatin1Char('x'))));
    return Value::dictionary({
        {QStringLiteral("integers"), Value::array(integers)},
        {QStringLiteral("reals"), Value::array({Value::real(0.5), Value::real(-1e300), Value::real(3.25)})},
        {QStringLiteral("dates"), Value::array({Value::dateSince1970(0), Value::dateSince1970(1700000000),
                                                Value::dateSince1970(1700000000.5),
                                                Value::dateSince1970(-86400.0 * 365 * 100)})},
        {QStringLiteral("ascii"), Value::string(QStringLiteral("plain <text> & \"quotes\""))},
        {QStringLiteral("unicode"), Value::string(QString::fromUtf8("Fotos \xF0\x9F\x93\xB7 \xC3\xA9t\xC3\xA9"))},
        {QStringLiteral("empty"), Value::string(QString())},
        {QStringLiteral("data"), Value::data(QByteArray("\x00\x01\xFF binary", 10))},
        {QStringLiteral("booleans"), Value::array({Value::boolean(true), Value::boolean(false)})},
        {QStringLiteral("uid"), Value::uid(70000)},
        {QStringLiteral("nested"), Value::array({Value::array({Value::dictionary()}), Value::array()})},
        {QStringLiteral("many"), Value::array(many)},
        {QStringLiteral("wide"), Value::dictionary(wide)},
        {QString::fromUtf8("k\xC3\xA9y"), Value::boolean(true)},
    });
}

// Wraps the reader with default limits and an optional error, so most cases need only the bytes.
std::optional<Value> read(const QByteArray &bytes, QVError *error = nullptr, const QVPropertyListLimits &limits = {})
{
    return QVPropertyListReader::read(bytes, error, limits);
}

// A binary list from hand-made objects, 1-byte references and offsets.
QByteArray assemble(const std::vector<QByteArray> &objects, uint64_t top = 0)
{
    // With one-byte references and offsets, at most 256 objects can be addressed; top picks the
    // root object.
    return Writer::assembleBinary(objects, top, 1, 1);
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

// Overwrites `width` big-endian bytes of the trailer at `field` (its
// offset from the trailer's start).
QByteArray withTrailerField(QByteArray list, int field, uint64_t value, int width)
{
    // The trailer is the last 32 bytes; field 6 holds the offset size, 7 the reference size, 8 the
    // object count, 16 the top object and 24 the offset table's position, as the malformed cases
    // name them.
    list.replace(list.size() - 32 + field, width, Writer::bigEndian(value, width));
    return list;
}

// Objects `first` to `first + length - 1`, each an array holding the next
// one, the last one empty.
std::vector<QByteArray> chainOfArrays(int length, int first = 0, int referenceSize = 1)
{
    // referenceSize must be wide enough for the highest index: 100000 objects need 4 bytes.
    std::vector<QByteArray> objects;
    for (int i = first; i < first + length - 1; ++i)
        objects.push_back(Writer::marker(0xA, 1) + Writer::bigEndian(uint64_t(i + 1), referenceSize));
    // The last link holds nothing, so the chain has exactly `length` levels.
    objects.push_back(Writer::marker(0xA, 0));
    return objects;
}

} // namespace

TEST(QVPropertyListReader, BinaryRoundTripsEveryKindOfValueAtEveryWidth)
{
    const Value value = sampleValue();
    // The same width is passed for both sizes, so each pass writes every reference and offset at
    // that width.
    for (int width : {1, 2, 4, 8}) {
        SCOPED_TRACE(width);
        QVError error;
        const auto result = read(Writer::toBinary(value, {width, width}), &error);
        ASSERT_TRUE(result) << error.localizedDescription.toStdString();
        EXPECT_TRUE(*result == value);
    }
}

TEST(QVPropertyListReader, XMLRoundTripsEveryKindOfValue)
{
    const Value value = sampleValue();
    const QByteArray xml = Writer::toXML(value);
    QVError error;
    const auto result = read(xml, &error);
    ASSERT_TRUE(result) << error.localizedDescription.toStdString() << "\n" << xml.toStdString();
    EXPECT_TRUE(*result == value);
}

TEST(QVPropertyListReader, ReadsValuesExactly)
{
    const auto result = read(Writer::toBinary(sampleValue()));
    ASSERT_TRUE(result);
    const Value &integers = *result->value(QStringLiteral("integers"));
    // Index 7 is UINT64_MAX, which must not be taken as the negative number with the same bits.
    EXPECT_EQ(integers.toArray()[7].toUInt64(), std::numeric_limits<uint64_t>::max());
    EXPECT_FALSE(integers.toArray()[7].isNegativeInteger());
    EXPECT_EQ(integers.toArray()[9].toInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(integers.toArray()[9].isNegativeInteger());
    const QString unicode = result->value(QStringLiteral("unicode"))->toString();
    EXPECT_EQ(unicode.toUtf8(), QByteArray("Fotos \xF0\x9F\x93\xB7 \xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(result->value(QStringLiteral("dates"))->toArray()[1].toDateSince1970(), 1700000000.0);
    EXPECT_EQ(result->value(QStringLiteral("uid"))->toUID(), 70000u);
    EXPECT_EQ(result->value(QStringLiteral("many"))->toArray().size(), 300u);
}

TEST(QVPropertyListReader, DecodesSurrogatePairsOfUTF16Strings)
{
    // "a", U+1F600 as the pair D83D DE00, "b": four UTF-16 code units.
    const QByteArray list = assemble({Writer::marker(0x6, 4) + bytes({0, 'a', 0xD8, 0x3D, 0xDE, 0x00, 0, 'b'})});
    const auto result = read(list);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toString().toUtf8(), QByteArray("a\xF0\x9F\x98\x80" "b"));
    // Three code points from four code units: the pair becomes one.
    EXPECT_EQ(result->toString().toUcs4().size(), 3);
}

TEST(QVPropertyListReader, SharedObjectsAreReadOnce)
{
    // Each array holds the next one twice: expanded, 2^60 leaves; shared,
    // 61 objects. Reading must neither blow up nor take long.
    std::vector<QByteArray> objects;
    for (int i = 0; i < 60; ++i)
        objects.push_back(Writer::marker(0xA, 2) + bytes({i + 1, i + 1}));
    objects.push_back(bytes({0x10, 7}));
    const auto started = std::chrono::steady_clock::now();
    const auto result = read(assemble(objects));
    ASSERT_TRUE(result);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Both elements are the same array object, so the shared child was decoded once and reused.
    EXPECT_EQ(&result->toArray()[0].toArray(), &result->toArray()[1].toArray());
}

TEST(QVPropertyListReader, RejectsMalformedBinaryLists)
{
    const QByteArray valid = Writer::toBinary(Value::array({Value::integer(1), Value::string(QStringLiteral("x"))}));
    // The offset table sits just before the 32-byte trailer, three one-byte entries for the array
    // and its two members.
    const uint64_t table = uint64_t(valid.size()) - 32 - 3; // three 1-byte offsets
    struct Case {
        const char *name;
        QByteArray list;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header only", QByteArray("bplist00")},
        {"wrong version", QByteArray("bplist01") + valid.mid(8)},
        {"truncated trailer", valid.left(valid.size() - 5)},
        {"trailer only, no objects", QByteArray("bplist00") + valid.right(32)},
        {"offset size 0", withTrailerField(valid, 6, 0, 1)},
        {"offset size 9", withTrailerField(valid, 6, 9, 1)},
        {"reference size 0", withTrailerField(valid, 7, 0, 1)},
        {"no objects", withTrailerField(valid, 8, 0, 8)},
        {"top object out of range", withTrailerField(valid, 16, 3, 8)},
        {"object count beyond the table", withTrailerField(valid, 8, 1000, 8)},
        {"object count overflowing the table size", withTrailerField(withTrailerField(valid, 6, 8, 1), 8, uint64_t(1) << 61, 8)},
        {"offset table past the end", withTrailerField(valid, 24, uint64_t(valid.size()), 8)},
        {"offset table at the header", withTrailerField(valid, 24, 4, 8)},
        {"offset table offset overflowing", withTrailerField(valid, 24, ~uint64_t(0) - 2, 8)},
        {"object offset into the table", [&] { QByteArray l = valid; l[qsizetype(table)] = char(table); return l; }()},
        {"object offset into the header", [&] { QByteArray l = valid; l[qsizetype(table + 1)] = 3; return l; }()},
        {"reference out of range", assemble({Writer::marker(0xA, 1) + bytes({5})})},
        {"array containing itself", assemble({Writer::marker(0xA, 1) + bytes({0})})},
        {"arrays containing each other", assemble({Writer::marker(0xA, 1) + bytes({1}), Writer::marker(0xA, 1) + bytes({0})})},
        {"dictionary containing itself", assemble({Writer::marker(0xD, 1) + bytes({1, 0}), bytes({0x51, 'k'})})},
        {"huge array count", assemble({bytes({0xAF, 0x13}) + Writer::bigEndian(uint64_t(1) << 62, 8)})},
        {"huge dictionary count", assemble({bytes({0xDF, 0x13}) + Writer::bigEndian(~uint64_t(0) / 2 + 1, 8)})},
        {"string past the object area", assemble({Writer::marker(0x5, 200) + QByteArray("short")})},
        {"UTF-16 string past the object area", assemble({Writer::marker(0x6, 3) + bytes({0, 'a', 0, 'b'})})},
        {"data count missing", assemble({bytes({0x4F})})},
        {"count that is not an integer", assemble({bytes({0x4F, 0x23}) + QByteArray(8, '\0')})},
        {"non-string dictionary key", assemble({Writer::marker(0xD, 1) + bytes({1, 1}), bytes({0x10, 1})})},
        {"16-byte integer beyond 64 bits", assemble({bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1}) + QByteArray(8, '\0')})},
        {"32-byte integer", assemble({bytes({0x15}) + QByteArray(32, '\0')})},
        {"truncated integer", assemble({bytes({0x13, 1, 2})})},
        {"one-byte real", assemble({bytes({0x20, 1})})},
        {"non-ASCII byte in an ASCII string", assemble({Writer::marker(0x5, 1) + bytes({0xE9})})},
        {"fill byte as an object", assemble({bytes({0x0F})})},
        {"set", assemble({Writer::marker(0xC, 0)})},
        {"unknown marker 0x70", assemble({bytes({0x71, 'a'})})},
        {"unknown marker 0xE0", assemble({bytes({0xE0})})},
        {"date of 4 bytes", assemble({bytes({0x32, 0, 0, 0, 0})})},
        {"references too small for the object count",
         Writer::assembleBinary(std::vector<QByteArray>(300, bytes({0x10, 1})), 0, 1, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVError error;
        EXPECT_FALSE(read(c.list, &error));
        EXPECT_EQ(error.domain, QVArchiveErrorDomain);
        EXPECT_EQ(error.code, QVArchiveErrorMalformed);
        // Each failure carries a description, not only a code.
        EXPECT_FALSE(error.localizedDescription.isEmpty());
    }
}

TEST(QVPropertyListReader, EnforcesItsLimitsOnBinaryLists)
{
    QVPropertyListLimits limits;
    limits.maxDepth = 10;
    QVError error;
    // A chain of ten levels fits a maximum depth of 10; eleven levels exceeds it.
    ASSERT_TRUE(read(assemble(chainOfArrays(10)), &error, limits)) << error.localizedDescription.toStdString();
    EXPECT_FALSE(read(assemble(chainOfArrays(11)), &error, limits));
    EXPECT_EQ(error.code, QVArchiveErrorLimitExceeded);

    // Nesting through a shared object counts too: 0 holds 1 and 2, 2 holds
    // 1, and 1 holds a chain of 8 from object 3. Read depth first, 1 is done
    // before 2 reaches it, yet 0 -> 2 -> 1 -> chain is 11 levels.
    std::vector<QByteArray> objects = {Writer::marker(0xA, 2) + bytes({1, 2}), Writer::marker(0xA, 1) + bytes({3}),
                                       Writer::marker(0xA, 1) + bytes({1})};
    for (const QByteArray &link : chainOfArrays(8, 3))
        objects.push_back(link);
    error = {};
    EXPECT_FALSE(read(assemble(objects), &error, limits));
    EXPECT_EQ(error.code, QVArchiveErrorLimitExceeded);
    // With 0 holding only 2, the path 0 -> 2 -> 1 -> chain is still 11 levels.
    objects[0] = Writer::marker(0xA, 1) + bytes({2}); // 0 -> 2 -> 1 -> chain: still 11
    EXPECT_FALSE(read(assemble(objects), &error, limits));
    // Going straight to 1 skips a level, giving 10.
    objects[0] = Writer::marker(0xA, 1) + bytes({1}); // 0 -> 1 -> chain: 10
    EXPECT_TRUE(read(assemble(objects), &error, limits));

    // A chain far deeper than the default limit is refused, not followed.
    error = {};
    // Four-byte references and offsets are needed to address 100000 objects; the default depth
    // limit stops reading long before the chain ends.
    EXPECT_FALSE(read(Writer::assembleBinary(chainOfArrays(100000, 0, 4), 0, 4, 4), &error));
    EXPECT_EQ(error.code, QVArchiveErrorLimitExceeded);

    limits = {};
    limits.maxObjectCount = 2;
    error = {};
    // The array and its two members make three objects, one more than the limit.
    EXPECT_FALSE(read(assemble({Writer::marker(0xA, 2) + bytes({1, 2}), bytes({0x09}), bytes({0x08})}), &error, limits));
    EXPECT_EQ(error.code, QVArchiveErrorLimitExceeded);

    limits = {};
    limits.maxInputSize = 40;
    error = {};
    // A 100-character string alone makes the list longer than 40 bytes.
    EXPECT_FALSE(read(Writer::toBinary(Value::string(QString(100, QLatin1Char('a')))), &error, limits));
    EXPECT_EQ(error.code, QVArchiveErrorLimitExceeded);
}

TEST(QVPropertyListReader, RejectsMalformedXMLLists)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    const auto plist = [&head](const char *body) { return head + body + "</plist>"; };
    struct Case {
        const char *name;
        QByteArray list;
    };
    const Case cases[] = {
        {"not a property list", QByteArray("hello")},
        {"other root element", QByteArray("<?xml version=\"1.0\"?><html><string>x</string></html>")},
        {"empty plist", plist("")},
        {"unclosed plist", head + "<string>x</string>"},
        {"unclosed array", plist("<array><string>x</string>")},
        {"mismatched tags", plist("<array><string>x</array></string>")},
        {"two values", plist("<string>a</string><string>b</string>")},
        {"unknown element", plist("<number>1</number>")},
        {"element inside a string", plist("<string>a<b/>c</string>")},
        {"text beside values", plist("<array>loose<string>x</string></array>")},
        {"key outside a dictionary", plist("<array><key>k</key></array>")},
        {"value without a key", plist("<dict><string>v</string></dict>")},
        {"key without a value", plist("<dict><key>k</key></dict>")},
        {"two keys in a row", plist("<dict><key>a</key><key>b</key><string>v</string></dict>")},
        {"integer with letters", plist("<integer>12a</integer>")},
        {"empty integer", plist("<integer></integer>")},
        {"integer above 64 bits", plist("<integer>18446744073709551616</integer>")},
        {"integer below 64 bits", plist("<integer>-9223372036854775809</integer>")},
        {"real that is no number", plist("<real>one</real>")},
        {"date without zone", plist("<date>2020-01-01T00:00:00</date>")},
        {"date with month 13", plist("<date>2020-13-01T00:00:00Z</date>")},
        {"date with 30 February", plist("<date>2021-02-30T00:00:00Z</date>")},
        {"date with hour 24", plist("<date>2020-01-01T24:00:00Z</date>")},
        {"invalid base64", plist("<data>@@@@</data>")},
        {"non-ASCII in data", plist("<data>\xC3\xA9</data>")},
        {"text in a boolean", plist("<true>yes</true>")},
        {"undeclared entity", plist("<string>&nosuch;</string>")},
        {"malformed XML", QByteArray("<?xml version=\"1.0\"?><plist><string>a</plist>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVError error;
        EXPECT_FALSE(read(c.list, &error));
        EXPECT_EQ(error.domain, QVArchiveErrorDomain);
        EXPECT_EQ(error.code, QVArchiveErrorMalformed);
    }
}

TEST(QVPropertyListReader, EnforcesItsLimitsOnXMLLists)
{
    QVPropertyListLimits limits;
    limits.maxDepth = 4;
    // nested(depth) wraps <true/> in depth - 1 arrays, so nested(4) is three arrays and the
    // boolean: 4 levels.
    const auto nested = [](int depth) {
        QByteArray body;
        for (int i = 0; i < depth - 1; ++i)
            body += "<array>";
        body += "<true/>";
        for (int i = 0; i < depth - 1; ++i)
            body += "</array>";
        return "<plist>" + body + "</plist>";
    };
    QVError error;
    EXPECT_TRUE(read(nested(4), &error, limits)) << error.localizedDescription.toStdString();
    EXPECT_FALSE(read(nested(5), &error, limits));
    EXPECT_EQ(error.code, QVArchiveErrorLimitExceeded);
    error = {};
    // 200000 levels exceed the default limit and are refused rather than followed.
    EXPECT_FALSE(read(nested(200000), &error));
    EXPECT_EQ(error.code, QVArchiveErrorLimitExceeded);

    limits = {};
    limits.maxObjectCount = 3;
    error = {};
    // The array and two booleans make 3 objects, at the limit; a third boolean makes 4.
    EXPECT_TRUE(read("<plist><array><true/><false/></array></plist>", &error, limits));
    EXPECT_FALSE(read("<plist><array><true/><false/><true/></array></plist>", &error, limits));
    EXPECT_EQ(error.code, QVArchiveErrorLimitExceeded);
}

TEST(QVPropertyListReader, ReadsObjectReferencesAndDetailsOfXMLLists)
{
    // A CF$UID dictionary with an integer becomes a UID and one with a string stays a dictionary;
    // base64 may span lines, entities and character references are resolved, spaces around an
    // integer are accepted, and a real may be -infinity.
    const auto result = read("<?xml version=\"1.0\"?>\n<!DOCTYPE plist>\n<plist version=\"1.0\"><dict>"
                             "<key>ref</key><dict><key>CF$UID</key><integer>12</integer></dict>"
                             "<key>notRef</key><dict><key>CF$UID</key><string>12</string></dict>"
                             "<key>data</key><data>\n  aGVs\n  bG8=\n</data>"
                             "<key>date</key><date>2001-01-01T00:00:01Z</date>"
                             "<key>escaped</key><string>a &amp; &lt;b&gt; &#x1F600;</string>"
                             "<key>negative</key><integer> -42 </integer>"
                             "<key>infinite</key><real>-infinity</real>"
                             "</dict></plist>");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value(QStringLiteral("ref"))->type(), Value::Type::UID);
    EXPECT_EQ(result->value(QStringLiteral("ref"))->toUID(), 12u);
    EXPECT_EQ(result->value(QStringLiteral("notRef"))->type(), Value::Type::Dictionary);
    EXPECT_EQ(result->value(QStringLiteral("data"))->toData(), QByteArray("hello"));
    // One second past 2001-01-01 reads as 1.0 since 2001.
    EXPECT_EQ(result->value(QStringLiteral("date"))->toDateSince2001(), 1.0);
    EXPECT_EQ(result->value(QStringLiteral("escaped"))->toString().toUtf8(), QByteArray("a & <b> \xF0\x9F\x98\x80"));
    EXPECT_EQ(result->value(QStringLiteral("negative"))->toInt64(), -42);
    EXPECT_EQ(result->value(QStringLiteral("infinite"))->toReal(), -std::numeric_limits<double>::infinity());
}

TEST(QVPropertyListReader, ReadsOnlyRegularFilesWithinTheLimit)
{
    qvtest::TempTree tree;
    const std::string file = tree.makeFileWithContent("list.plist", "<plist><true/></plist>");
    QVError error;
    const auto contents = QVPropertyListReader::readFile(file, 1024, &error);
    ASSERT_TRUE(contents);
    EXPECT_EQ(*contents, QByteArray("<plist><true/></plist>"));

    error = {};
    // The 22-byte file is over a limit of 10.
    EXPECT_FALSE(QVPropertyListReader::readFile(file, 10, &error));
    EXPECT_EQ(error.code, QVArchiveErrorLimitExceeded);

    error = {};
    EXPECT_FALSE(QVPropertyListReader::readFile(tree.pathOf("missing.plist"), 1024, &error));
    EXPECT_EQ(error.domain, QVPOSIXErrorDomain);
    EXPECT_EQ(error.code, ENOENT);

    // A FIFO without a writer would block a plain open or read forever.
    const std::string fifo = tree.pathOf("fifo.plist");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    error = {};
    // The FIFO has no writer, so this returns with a POSIX error instead of blocking.
    EXPECT_FALSE(QVPropertyListReader::readFile(fifo, 1024, &error));
    EXPECT_EQ(error.domain, QVPOSIXErrorDomain);

    error = {};
    // A directory is refused with a POSIX error as well.
    EXPECT_FALSE(QVPropertyListReader::readFile(tree.path(), 1024, &error));
    EXPECT_EQ(error.domain, QVPOSIXErrorDomain);
}
