#pragma once
// One value of a property list: null, boolean, integer, real, date,
// string, data, array, dictionary, or a keyed archive's object reference
// (UID). Copies are cheap: arrays and dictionaries are shared until one
// copy is changed. Destroying a value uses no recursion, so a value nested
// deeply by the code that built it is still freed safely.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

class QVPropertyListValue {
public:
    enum class Type { Null, Boolean, Integer, Real, Date, String, Data, Array, Dictionary, UID };
    using Array = std::vector<QVPropertyListValue>;
    using Entry = std::pair<QString, QVPropertyListValue>;
    // Sorted by key, each key once.
    using Dictionary = std::vector<Entry>;

    // Seconds between 1970-01-01 and 2001-01-01, the epoch of plist dates.
    static constexpr double referenceDateOffset = 978307200.0;

    QVPropertyListValue() = default;
    QVPropertyListValue(const QVPropertyListValue &) = default;
    QVPropertyListValue(QVPropertyListValue &&) noexcept = default;
    QVPropertyListValue &operator=(const QVPropertyListValue &) = default;
    QVPropertyListValue &operator=(QVPropertyListValue &&) noexcept = default;
    ~QVPropertyListValue();

    static QVPropertyListValue boolean(bool value);
    static QVPropertyListValue integer(int64_t value);
    // Values above INT64_MAX stay positive (binary lists store them in 16 bytes).
    static QVPropertyListValue unsignedInteger(uint64_t value);
    static QVPropertyListValue real(double value);
    static QVPropertyListValue dateSince2001(double seconds);
    static QVPropertyListValue dateSince1970(double seconds);
    static QVPropertyListValue string(QString value);
    static QVPropertyListValue data(QByteArray value);
    static QVPropertyListValue array(Array elements = {});
    // Sorts the entries by key; of equal keys the last one given is kept.
    static QVPropertyListValue dictionary(Dictionary entries = {});
    static QVPropertyListValue uid(uint64_t index);

    Type type() const { return Type(storage_.index()); }
    bool isNull() const { return type() == Type::Null; }

    // Each accessor answers a neutral value (false, 0, empty) for other types.
    bool toBool() const;
    // The integer's 64 bits as signed resp. unsigned (two's complement).
    int64_t toInt64() const;
    uint64_t toUInt64() const;
    // Whether the integer is below zero.
    bool isNegativeInteger() const;
    double toReal() const;
    double toDateSince2001() const;
    double toDateSince1970() const { return toDateSince2001() + referenceDateOffset; }
    const QString &toString() const;
    const QByteArray &toData() const;
    const Array &toArray() const;
    const Dictionary &toDictionary() const;
    uint64_t toUID() const;

    // The value of `key` in a dictionary; null when absent or not a dictionary.
    const QVPropertyListValue *value(const QString &key) const;

    // Editing, for code that builds values. The value must be of the
    // matching container type (a null value becomes one).
    void append(QVPropertyListValue element);
    void insert(const QString &key, QVPropertyListValue element);
    void remove(const QString &key);
    Array &mutableArray();

    // Deep comparison, without recursion. Reals and dates compare by value
    // (so NaN differs from itself); integers by sign and bits.
    bool operator==(const QVPropertyListValue &other) const;

private:
    struct IntegerValue {
        uint64_t bits;
        bool negative;
    };
    struct DateValue {
        double since2001;
    };
    struct UIDValue {
        uint64_t index;
    };
    using Storage = std::variant<std::monostate, bool, IntegerValue, double, DateValue, QString, QByteArray,
                                 std::shared_ptr<Array>, std::shared_ptr<Dictionary>, UIDValue>;

    explicit QVPropertyListValue(Storage storage) : storage_(std::move(storage)) {}
    Dictionary &mutableDictionary();
    // Moves the elements of a container that only this value holds into
    // `out`; used to free nested values without recursion.
    void takeUniqueElements(std::vector<QVPropertyListValue> &out);
    bool shallowEquals(const QVPropertyListValue &other) const;

    Storage storage_;
};
