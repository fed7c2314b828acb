/*
 * Implements a property-list value as a std::variant whose index is the Type. Scalars are stored
 * inline, while arrays and dictionaries sit behind shared_ptr so that copies share them. Factories
 * build each kind, and accessors fall back to static empty objects or zero when asked for the
 * wrong kind. The mutable accessors copy a container before handing it out when another value
 * still shares it. dictionary() and insert() keep dictionaries sorted by key with one entry per
 * key, which value() and remove() rely on for binary search. Destruction and equality walk nested
 * containers with explicit work lists instead of recursion.
 */
#include "engine/legacy/QVPropertyListValue.h"

#include <algorithm>

namespace {

// Function-local statics, so accessors can return a reference on the fallback path that stays
// valid for the program's life; the three helpers below follow the same pattern.
const QString &emptyString()
{
    static const QString empty;
    return empty;
}

const QByteArray &emptyData()
{
    static const QByteArray empty;
    return empty;
}

const QVPropertyListValue::Array &emptyArray()
{
    static const QVPropertyListValue::Array empty;
    return empty;
}

const QVPropertyListValue::Dictionary &emptyDictionary()
{
    static const QVPropertyListValue::Dictionary empty;
    return empty;
}

// Mixed-type comparator for std::lower_bound: it compares an entry's key with the searched key, so
// lookups need no dummy Entry.
bool keyLess(const QVPropertyListValue::Entry &entry, const QString &key)
{
    return entry.first < key;
}

} // namespace

QVPropertyListValue::~QVPropertyListValue()
{
    // Free nested containers from a work list instead of letting each
    // destructor call the next one.
    std::vector<QVPropertyListValue> pending;
    takeUniqueElements(pending);
    while (!pending.empty()) {
        // Moved out of the list before anything else happens, so takeUniqueElements may grow
        // pending freely. The value dies at the end of this turn, after its own nested containers
        // were moved into pending, so its destructor finds nothing more to take and the call depth
        // stays at two however deep the tree is.
        QVPropertyListValue value = std::move(pending.back());
        pending.pop_back();
        value.takeUniqueElements(pending);
    }
}

// Only a container held by this value alone is emptied; with use_count above 1 another copy still
// owns the elements, and the last holder to die takes them instead. Only array and dictionary
// children are moved out. Scalars, strings and data hold no further nesting and are released by
// clear() right here. A null pointer left by a move is skipped.
void QVPropertyListValue::takeUniqueElements(std::vector<QVPropertyListValue> &out)
{
    if (auto *array = std::get_if<std::shared_ptr<Array>>(&storage_)) {
        if (*array && array->use_count() == 1) {
            for (QVPropertyListValue &element : **array)
                if (element.type() == Type::Array || element.type() == Type::Dictionary)
                    out.push_back(std::move(element));
            (*array)->clear();
        }
    } else if (auto *dictionary = std::get_if<std::shared_ptr<Dictionary>>(&storage_)) {
        if (*dictionary && dictionary->use_count() == 1) {
            for (Entry &entry : **dictionary)
                if (entry.second.type() == Type::Array || entry.second.type() == Type::Dictionary)
                    out.push_back(std::move(entry.second));
            (*dictionary)->clear();
        }
    }
}

QVPropertyListValue QVPropertyListValue::boolean(bool value)
{
    return QVPropertyListValue(Storage(value));
}

QVPropertyListValue QVPropertyListValue::integer(int64_t value)
{
    // The sign travels beside the raw bits, so integer(-1) and
    // unsignedInteger(18446744073709551615) share the same bits but differ in negative, and
    // operator== keeps them apart.
    return QVPropertyListValue(Storage(IntegerValue{uint64_t(value), value < 0}));
}

QVPropertyListValue QVPropertyListValue::unsignedInteger(uint64_t value)
{
    return QVPropertyListValue(Storage(IntegerValue{value, false}));
}

QVPropertyListValue QVPropertyListValue::real(double value)
{
    return QVPropertyListValue(Storage(value));
}

QVPropertyListValue QVPropertyListValue::dateSince2001(double seconds)
{
    return QVPropertyListValue(Storage(DateValue{seconds}));
}

QVPropertyListValue QVPropertyListValue::dateSince1970(double seconds)
{
    // Shifts to the 2001 epoch; passing exactly referenceDateOffset stores 0.
    return dateSince2001(seconds - referenceDateOffset);
}

QVPropertyListValue QVPropertyListValue::string(QString value)
{
    return QVPropertyListValue(Storage(std::move(value)));
}

QVPropertyListValue QVPropertyListValue::data(QByteArray value)
{
    return QVPropertyListValue(Storage(std::move(value)));
}

QVPropertyListValue QVPropertyListValue::array(Array elements)
{
    return QVPropertyListValue(Storage(std::make_shared<Array>(std::move(elements))));
}

// Example: entries ("b",1), ("a",2), ("b",3) sort to a2, b1, b3, and the loop below then
// overwrites b1 with b3, giving a2, b3. Comparing only with the last kept entry suffices because
// sorting brings equal keys together.
QVPropertyListValue QVPropertyListValue::dictionary(Dictionary entries)
{
    // Stable, so that among equal keys the later one ends up last.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.first < b.first; });
    Dictionary unique;
    unique.reserve(entries.size());
    for (Entry &entry : entries) {
        if (!unique.empty() && unique.back().first == entry.first)
            unique.back() = std::move(entry);
        else
            unique.push_back(std::move(entry));
    }
    return QVPropertyListValue(Storage(std::make_shared<Dictionary>(std::move(unique))));
}

QVPropertyListValue QVPropertyListValue::uid(uint64_t index)
{
    return QVPropertyListValue(Storage(UIDValue{index}));
}

bool QVPropertyListValue::toBool() const
{
    const bool *value = std::get_if<bool>(&storage_);
    return value && *value;
}

// Reinterprets the stored bits, so an unsigned value above INT64_MAX comes back negative;
// isNegativeInteger tells the two readings apart.
int64_t QVPropertyListValue::toInt64() const
{
    return int64_t(toUInt64());
}

uint64_t QVPropertyListValue::toUInt64() const
{
    const IntegerValue *value = std::get_if<IntegerValue>(&storage_);
    return value ? value->bits : 0;
}

bool QVPropertyListValue::isNegativeInteger() const
{
    const IntegerValue *value = std::get_if<IntegerValue>(&storage_);
    return value && value->negative;
}

double QVPropertyListValue::toReal() const
{
    const double *value = std::get_if<double>(&storage_);
    return value ? *value : 0.0;
}

double QVPropertyListValue::toDateSince2001() const
{
    const DateValue *value = std::get_if<DateValue>(&storage_);
    return value ? value->since2001 : 0.0;
}

const QString &QVPropertyListValue::toString() const
{
    const QString *value = std::get_if<QString>(&storage_);
    return value ? *value : emptyString();
}

const QByteArray &QVPropertyListValue::toData() const
{
    const QByteArray *value = std::get_if<QByteArray>(&storage_);
    return value ? *value : emptyData();
}

const QVPropertyListValue::Array &QVPropertyListValue::toArray() const
{
    const auto *value = std::get_if<std::shared_ptr<Array>>(&storage_);
    // A variant holding a null shared_ptr, as left behind by a move, reads as an empty array
    // rather than being dereferenced.
    return value && *value ? **value : emptyArray();
}

const QVPropertyListValue::Dictionary &QVPropertyListValue::toDictionary() const
{
    const auto *value = std::get_if<std::shared_ptr<Dictionary>>(&storage_);
    return value && *value ? **value : emptyDictionary();
}

uint64_t QVPropertyListValue::toUID() const
{
    const UIDValue *value = std::get_if<UIDValue>(&storage_);
    return value ? value->index : 0;
}

// Any non-dictionary yields the empty dictionary, so the search finds nothing and null is
// returned. The pointer points into the dictionary's storage and holds only while that container
// is neither changed nor freed.
const QVPropertyListValue *QVPropertyListValue::value(const QString &key) const
{
    const Dictionary &entries = toDictionary();
    auto it = std::lower_bound(entries.begin(), entries.end(), key, keyLess);
    if (it == entries.end() || it->first != key)
        return nullptr;
    return &it->second;
}

// If the value is not an array, or holds a null pointer, its old content of whatever type is
// replaced by a fresh empty array. When the array is shared, its elements are first copied into a
// new one, though nested containers inside stay shared, so edits never reach other copies.
QVPropertyListValue::Array &QVPropertyListValue::mutableArray()
{
    auto *array = std::get_if<std::shared_ptr<Array>>(&storage_);
    if (!array || !*array) {
        storage_ = std::make_shared<Array>();
        array = std::get_if<std::shared_ptr<Array>>(&storage_);
    } else if (array->use_count() > 1) {
        *array = std::make_shared<Array>(**array);
    }
    return **array;
}

// Same replace-or-copy rule as mutableArray, for dictionaries; it is private so outside code
// cannot break the sorted, one-per-key order.
QVPropertyListValue::Dictionary &QVPropertyListValue::mutableDictionary()
{
    auto *dictionary = std::get_if<std::shared_ptr<Dictionary>>(&storage_);
    if (!dictionary || !*dictionary) {
        storage_ = std::make_shared<Dictionary>();
        dictionary = std::get_if<std::shared_ptr<Dictionary>>(&storage_);
    } else if (dictionary->use_count() > 1) {
        *dictionary = std::make_shared<Dictionary>(**dictionary);
    }
    return **dictionary;
}

void QVPropertyListValue::append(QVPropertyListValue element)
{
    mutableArray().push_back(std::move(element));
}

void QVPropertyListValue::insert(const QString &key, QVPropertyListValue element)
{
    Dictionary &entries = mutableDictionary();
    // Binary search finds either the existing entry, which is overwritten, or the first greater
    // key, before which the new entry goes, so the order holds.
    auto it = std::lower_bound(entries.begin(), entries.end(), key, keyLess);
    if (it != entries.end() && it->first == key)
        it->second = std::move(element);
    else
        entries.insert(it, Entry(key, std::move(element)));
}

void QVPropertyListValue::remove(const QString &key)
{
    // Checked first because mutableDictionary would otherwise turn a non-dictionary into an empty
    // dictionary. A shared dictionary is still copied even when the key turns out to be absent.
    if (type() != Type::Dictionary)
        return;
    Dictionary &entries = mutableDictionary();
    auto it = std::lower_bound(entries.begin(), entries.end(), key, keyLess);
    if (it != entries.end() && it->first == key)
        entries.erase(it);
}

bool QVPropertyListValue::shallowEquals(const QVPropertyListValue &other) const
{
    if (type() != other.type())
        return false;
    switch (type()) {
    case Type::Null:
        return true;
    case Type::Boolean:
        return toBool() == other.toBool();
    case Type::Integer:
        return toUInt64() == other.toUInt64() && isNegativeInteger() == other.isNegativeInteger();
    case Type::Real:
        return toReal() == other.toReal();
    case Type::Date:
        return toDateSince2001() == other.toDateSince2001();
    case Type::String:
        return toString() == other.toString();
    case Type::Data:
        return toData() == other.toData();
    case Type::Array:
        return toArray().size() == other.toArray().size();
    case Type::Dictionary: {
        const Dictionary &a = toDictionary();
        const Dictionary &b = other.toDictionary();
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].first != b[i].first)
                return false;
        return true;
    }
    case Type::UID:
        return toUID() == other.toUID();
    }
    // Reached only if type() yields a value outside the enum.
    return false;
}

bool QVPropertyListValue::operator==(const QVPropertyListValue &other) const
{
    // Pairs wait on a stack until they are compared. shallowEquals has already proved equal sizes,
    // so indexing y by the positions of x stays in range; sorted dictionaries line their entries
    // up by key.
    std::vector<std::pair<const QVPropertyListValue *, const QVPropertyListValue *>> pending{{this, &other}};
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        if (!a->shallowEquals(*b))
            return false;
        if (a->type() == Type::Array) {
            const Array &x = a->toArray();
            const Array &y = b->toArray();
            // Both sides share one container, as copies of the same value do, so its contents are
            // equal without looking.
            if (&x == &y)
                continue;
            for (size_t i = 0; i < x.size(); ++i)
                pending.emplace_back(&x[i], &y[i]);
        } else if (a->type() == Type::Dictionary) {
            const Dictionary &x = a->toDictionary();
            const Dictionary &y = b->toDictionary();
            if (&x == &y)
                continue;
            for (size_t i = 0; i < x.size(); ++i)
                pending.emplace_back(&x[i].second, &y[i].second);
        }
    }
    return true;
}
