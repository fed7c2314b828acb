#pragma once
// The object graph of a keyed archive: a property list dictionary with
// "$archiver" ("NSKeyedArchiver"), "$version" (100000), "$top" (named
// references to the top objects) and "$objects" (every archived object,
// "$null" first). Objects refer to each other by UID, an index into
// "$objects"; UID 0 stands for nil. An object of a class is a dictionary
// whose "$class" refers to a dictionary naming the class ("$classname");
// its other entries are its coded values: scalars stored in place, objects
// by reference.
//
// This class checks the layout and decodes the few system classes scan
// archives hold (strings, dates, URLs, arrays and dictionaries). Every
// lookup is checked: a reference out of range, an object of the wrong
// type or class, or a chain of URLs that does not end is an error.

#include "engine/legacy/QVPropertyListValue.h"
#include "platform/QVError.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QVKeyedArchive {
public:
    // The archive in `plist`, or nothing with `error` filled.
    static std::optional<QVKeyedArchive> fromPropertyList(const QVPropertyListValue &plist, QVError *error);

    uint64_t objectCount() const { return objects_.toArray().size(); }
    // The object a UID refers to; null when out of range.
    const QVPropertyListValue *object(uint64_t uid) const;

    // The reference stored under `key` in "$top".
    bool topReference(const QString &key, uint64_t *uid, QVError *error) const;

    // The name of the class of the object `uid`; an error unless it is a
    // class-bearing dictionary.
    bool className(uint64_t uid, QString *name, QVError *error) const;

    // A coded value of an object's dictionary. A missing reference or one
    // to nil leaves `uid` empty; a scalar missing is 0 or false, as an
    // unarchiver answers for a key that was never coded.
    bool memberReference(const QVPropertyListValue &object, const QString &key, std::optional<uint64_t> *uid,
                         QVError *error) const;
    bool memberInt64(const QVPropertyListValue &object, const QString &key, int64_t *value, QVError *error) const;
    bool memberBool(const QVPropertyListValue &object, const QString &key, bool *value, QVError *error) const;

    // Objects of system classes.
    // A string: stored in place, or an NSString/NSMutableString object.
    bool decodeString(uint64_t uid, QString *value, QVError *error) const;
    // An NSDate, as seconds since 1970.
    bool decodeDate(uint64_t uid, double *secondsSince1970, QVError *error) const;
    // An NSURL, as the byte path of a file URL; "" for any other URL.
    bool decodeURL(uint64_t uid, std::string *path, QVError *error) const;
    // An NSArray/NSMutableArray: its element references (none nil).
    bool decodeArray(uint64_t uid, std::vector<uint64_t> *elements, QVError *error) const;
    // An NSDictionary/NSMutableDictionary: its key and value references.
    bool decodeDictionary(uint64_t uid, std::vector<std::pair<uint64_t, uint64_t>> *entries, QVError *error) const;

    // A URL may be relative to a base URL, which may be relative again;
    // longer chains are rejected (they also catch chains that loop).
    static constexpr int maxURLBaseDepth = 16;

private:
    explicit QVKeyedArchive(QVPropertyListValue top, QVPropertyListValue objects);
    const QVPropertyListValue *instance(uint64_t uid, std::initializer_list<const char *> classes,
                                        QVError *error) const;
    bool decodeReferences(const QVPropertyListValue &object, const QString &key, std::vector<uint64_t> *uids,
                          QVError *error) const;
    bool urlString(uint64_t uid, QString *relative, std::optional<uint64_t> *base, QVError *error) const;

    QVPropertyListValue top_;
    QVPropertyListValue objects_;
};
