/*
 * Decodes the keyed-archive object graph held in a property list. fromPropertyList checks the four
 * top-level entries and keeps its own copies of "$top" and "$objects"; every later lookup goes
 * through object(), which bounds a UID against "$objects". className and instance follow an
 * object's "$class" reference to its class name, and the decode methods use instance to accept
 * only their listed class names before reading the "NS." members. decodeURL follows NS.base
 * references in a loop bounded by maxURLBaseDepth and resolves the collected texts with QUrl.
 * Every failure goes through reject, which fills `error` as unexpected content and returns false,
 * so a failing path can simply return its result.
 */
#include "engine/legacy/QVKeyedArchive.h"

#include "engine/legacy/QVArchiveError.h"

#include <QUrl>

#include <cmath>

namespace {

using Type = QVPropertyListValue::Type;

bool reject(QVError *error, const QString &detail)
{
    QVSetError(error, QVArchiveError(QVArchiveErrorUnexpectedContent, detail));
    return false;
}

// The byte path of a resolved file URL, without a trailing "/" (but "/"
// itself stays); "" when the URL is not a file URL.
std::string filePath(const QUrl &url)
{
    // The scheme is compared case-insensitively, so "FILE:" also counts; an invalid URL also gives
    // the empty path.
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return {};
    // The fully encoded path is plain ASCII, so toLatin1 loses nothing; decoding the percent
    // escapes afterwards gives the raw bytes (for example "/a%20b" becomes "/a b") without forcing
    // them through UTF-8.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    std::string path = QByteArray::fromPercentEncoding(encoded).toStdString();
    // For example "/dir//" becomes "/dir", while "/" stays "/" because a one-byte path is never
    // trimmed.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

QVKeyedArchive::QVKeyedArchive(QVPropertyListValue top, QVPropertyListValue objects)
    : top_(std::move(top)), objects_(std::move(objects))
{
}

std::optional<QVKeyedArchive> QVKeyedArchive::fromPropertyList(const QVPropertyListValue &plist, QVError *error)
{
    // Each lookup may be null; the checks below test presence and type in a fixed order, so the
    // first failing condition picks the message.
    const QVPropertyListValue *archiver = plist.value(QStringLiteral("$archiver"));
    const QVPropertyListValue *version = plist.value(QStringLiteral("$version"));
    const QVPropertyListValue *top = plist.value(QStringLiteral("$top"));
    const QVPropertyListValue *objects = plist.value(QStringLiteral("$objects"));
    QString problem;
    if (!archiver || archiver->toString() != QLatin1String("NSKeyedArchiver"))
        problem = QStringLiteral("not a keyed archive");
    else if (!version || version->type() != Type::Integer || version->toInt64() != 100000)
        problem = QStringLiteral("unsupported keyed archive version");
    else if (!top || top->type() != Type::Dictionary || !objects || objects->type() != Type::Array)
        problem = QStringLiteral("keyed archive without top or objects");
    else if (objects->toArray().empty() || objects->toArray()[0].toString() != QLatin1String("$null"))
        problem = QStringLiteral("keyed archive without its nil object");
    if (!problem.isEmpty()) {
        reject(error, problem);
        return std::nullopt;
    }
    // The constructor takes both values by value and moves them into the members, so the archive
    // holds its own copies and does not depend on `plist` living on.
    return QVKeyedArchive(*top, *objects);
}

const QVPropertyListValue *QVKeyedArchive::object(uint64_t uid) const
{
    const QVPropertyListValue::Array &list = objects_.toArray();
    // UID 0 passes this check; callers that must exclude nil test for 0 themselves.
    return uid < list.size() ? &list[uid] : nullptr;
}

bool QVKeyedArchive::topReference(const QString &key, uint64_t *uid, QVError *error) const
{
    const QVPropertyListValue *value = top_.value(key);
    // Zero is rejected because it is the nil object. For example, "$top" = {root: UID 3} with five
    // objects gives 3, while UID 7 fails the range check in object().
    if (!value || value->type() != Type::UID || value->toUID() == 0 || !object(value->toUID()))
        return reject(error, QStringLiteral("no top object \u201c%1\u201d").arg(key));
    *uid = value->toUID();
    return true;
}

bool QVKeyedArchive::className(uint64_t uid, QString *name, QVError *error) const
{
    const QVPropertyListValue *instance = object(uid);
    if (!instance || instance->type() != Type::Dictionary)
        return reject(error, QStringLiteral("object %1 is not an instance of a class").arg(uid));
    const QVPropertyListValue *classReference = instance->value(QStringLiteral("$class"));
    // A "$class" that is missing, not a UID or out of range leaves classObject null and ends in
    // the "has no class" error.
    const QVPropertyListValue *classObject =
        classReference && classReference->type() == Type::UID ? object(classReference->toUID()) : nullptr;
    const QVPropertyListValue *className = classObject ? classObject->value(QStringLiteral("$classname")) : nullptr;
    if (!className || className->type() != Type::String)
        return reject(error, QStringLiteral("object %1 has no class").arg(uid));
    *name = className->toString();
    return true;
}

// The object `uid`, when it is an instance of one of `classes`.
const QVPropertyListValue *QVKeyedArchive::instance(uint64_t uid, std::initializer_list<const char *> classes,
                                                    QVError *error) const
{
    QString name;
    // className has already filled `error` when it fails, so the failure is passed on unchanged.
    if (!className(uid, &name, error))
        return nullptr;
    // Names are compared exactly and case-sensitively; whichever name matches, the same object is
    // returned.
    for (const char *allowed : classes)
        if (name == QLatin1String(allowed))
            return object(uid);
    reject(error, QStringLiteral("object %1 is of the unexpected class \u201c%2\u201d").arg(uid).arg(name));
    return nullptr;
}

bool QVKeyedArchive::memberReference(const QVPropertyListValue &object, const QString &key,
                                     std::optional<uint64_t> *uid, QVError *error) const
{
    // Reset first, so that every return, including an error, leaves no earlier reference in the
    // caller's variable.
    uid->reset();
    const QVPropertyListValue *value = object.value(key);
    if (!value)
        return true;
    // A present member must be an in-range UID. UID 0 passes here and then leaves `uid` empty, so
    // an explicit nil reads like a missing key.
    if (value->type() != Type::UID || !this->object(value->toUID()))
        return reject(error, QStringLiteral("\u201c%1\u201d is not a valid object reference").arg(key));
    if (value->toUID() != 0)
        *uid = value->toUID();
    return true;
}

bool QVKeyedArchive::memberInt64(const QVPropertyListValue &object, const QString &key, int64_t *value,
                                 QVError *error) const
{
    *value = 0;
    const QVPropertyListValue *member = object.value(key);
    if (!member)
        return true;
    // A boolean member also reads as 1 or 0; any other type is an error.
    if (member->type() == Type::Integer)
        *value = member->toInt64();
    else if (member->type() == Type::Boolean)
        *value = member->toBool() ? 1 : 0;
    else
        return reject(error, QStringLiteral("\u201c%1\u201d is not an integer").arg(key));
    return true;
}

bool QVKeyedArchive::memberBool(const QVPropertyListValue &object, const QString &key, bool *value,
                                QVError *error) const
{
    *value = false;
    const QVPropertyListValue *member = object.value(key);
    if (!member)
        return true;
    // An integer member reads as true when its toUInt64() value is non-zero.
    if (member->type() == Type::Boolean)
        *value = member->toBool();
    else if (member->type() == Type::Integer)
        *value = member->toUInt64() != 0;
    else
        return reject(error, QStringLiteral("\u201c%1\u201d is not a boolean").arg(key));
    return true;
}

bool QVKeyedArchive::decodeString(uint64_t uid, QString *value, QVError *error) const
{
    const QVPropertyListValue *stored = object(uid);
    // A string stored directly in "$objects" needs no class. UID 0 is excluded because the "$null"
    // placeholder is a string there and would otherwise read as text.
    if (stored && stored->type() == Type::String && uid != 0) {
        *value = stored->toString();
        return true;
    }
    // Otherwise, including UID 0, the object must be an NSString or NSMutableString instance with
    // its text under "NS.string"; instance() fills the error when it is not.
    const QVPropertyListValue *instance = this->instance(uid, {"NSString", "NSMutableString"}, error);
    if (!instance)
        return false;
    const QVPropertyListValue *string = instance->value(QStringLiteral("NS.string"));
    if (!string || string->type() != Type::String)
        return reject(error, QStringLiteral("string object %1 without its text").arg(uid));
    *value = string->toString();
    return true;
}

bool QVKeyedArchive::decodeDate(uint64_t uid, double *secondsSince1970, QVError *error) const
{
    const QVPropertyListValue *instance = this->instance(uid, {"NSDate"}, error);
    if (!instance)
        return false;
    const QVPropertyListValue *time = instance->value(QStringLiteral("NS.time"));
    double since2001 = 0;
    // An integer NS.time is converted through its signed or unsigned reading according to its
    // sign, so a large unsigned value is not read as negative.
    if (time && time->type() == Type::Real)
        since2001 = time->toReal();
    else if (time && time->type() == Type::Integer)
        since2001 = time->isNegativeInteger() ? double(time->toInt64()) : double(time->toUInt64());
    else
        return reject(error, QStringLiteral("date object %1 without its time").arg(uid));
    *secondsSince1970 = since2001 + QVPropertyListValue::referenceDateOffset;
    // A NaN real passes the type check above and a huge real can overflow when the offset is
    // added, so this check rejects both.
    if (!std::isfinite(*secondsSince1970))
        return reject(error, QStringLiteral("date object %1 is not a finite time").arg(uid));
    return true;
}

bool QVKeyedArchive::urlString(uint64_t uid, QString *relative, std::optional<uint64_t> *base,
                               QVError *error) const
{
    const QVPropertyListValue *instance = this->instance(uid, {"NSURL"}, error);
    if (!instance)
        return false;
    std::optional<uint64_t> relativeReference;
    // NS.base is written straight into the caller's `base`, which is how decodeURL advances along
    // the chain; a nil or absent base leaves it empty and ends the chain.
    if (!memberReference(*instance, QStringLiteral("NS.relative"), &relativeReference, error)
        || !memberReference(*instance, QStringLiteral("NS.base"), base, error))
        return false;
    // The text is required, while a missing base is allowed.
    if (!relativeReference)
        return reject(error, QStringLiteral("URL object %1 without its text").arg(uid));
    return decodeString(*relativeReference, relative, error);
}

bool QVKeyedArchive::decodeURL(uint64_t uid, std::string *path, QVError *error) const
{
    // The URL's own text first, then its bases outwards.
    std::vector<QString> chain;
    std::optional<uint64_t> next = uid;
    while (next) {
        if (chain.size() >= size_t(maxURLBaseDepth))
            return reject(error, QStringLiteral("URL object %1 has too many base URLs").arg(uid));
        QString relative;
        const uint64_t current = *next;
        // urlString overwrites `next` with this URL's base, so the loop stops at the first URL
        // that has none.
        if (!urlString(current, &relative, &next, error))
            return false;
        chain.push_back(relative);
    }
    QUrl url = QUrl::fromEncoded(chain.back().toUtf8());
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
        url = url.resolved(QUrl::fromEncoded(it->toUtf8()));
    *path = filePath(url);
    return true;
}

bool QVKeyedArchive::decodeReferences(const QVPropertyListValue &object, const QString &key,
                                      std::vector<uint64_t> *uids, QVError *error) const
{
    uids->clear();
    const QVPropertyListValue *list = object.value(key);
    // Unlike memberReference, a missing key is an error here: a collection must carry its list.
    if (!list || list->type() != Type::Array)
        return reject(error, QStringLiteral("collection without \u201c%1\u201d").arg(key));
    uids->reserve(list->toArray().size());
    // The first bad element rejects the whole list; `uids` then holds only the elements accepted
    // before it.
    for (const QVPropertyListValue &element : list->toArray()) {
        // Collections cannot hold nil.
        if (element.type() != Type::UID || element.toUID() == 0 || !this->object(element.toUID()))
            return reject(error, QStringLiteral("invalid element reference in \u201c%1\u201d").arg(key));
        uids->push_back(element.toUID());
    }
    return true;
}

bool QVKeyedArchive::decodeArray(uint64_t uid, std::vector<uint64_t> *elements, QVError *error) const
{
    const QVPropertyListValue *instance = this->instance(uid, {"NSArray", "NSMutableArray"}, error);
    // instance() fails before the list is read when the class is wrong.
    return instance && decodeReferences(*instance, QStringLiteral("NS.objects"), elements, error);
}

bool QVKeyedArchive::decodeDictionary(uint64_t uid, std::vector<std::pair<uint64_t, uint64_t>> *entries,
                                      QVError *error) const
{
    const QVPropertyListValue *instance = this->instance(uid, {"NSDictionary", "NSMutableDictionary"}, error);
    if (!instance)
        return false;
    std::vector<uint64_t> keys;
    std::vector<uint64_t> values;
    if (!decodeReferences(*instance, QStringLiteral("NS.keys"), &keys, error)
        || !decodeReferences(*instance, QStringLiteral("NS.objects"), &values, error))
        return false;
    // Keys and values are paired by position, so their lengths must match; duplicate keys are kept
    // as separate entries.
    if (keys.size() != values.size())
        return reject(error, QStringLiteral("dictionary object %1 has unequal keys and values").arg(uid));
    // `entries` is cleared only after both lists are valid, so on an error it keeps whatever the
    // caller had in it.
    entries->clear();
    entries->reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        entries->emplace_back(keys[i], values[i]);
    return true;
}
