/*
 * Wraps a pointer and keeps one reference on its object for as long as the wrapper holds it.
 * Building from a non-null pointer retains the object, destruction releases it, and moves hand the
 * reference over without touching the count. Assignment builds a temporary and swaps with it, so
 * the old object is released only after the new one is retained.
 */
#pragma once
// A strong reference to an object that counts its own references
// (retain()/release()), so one node costs one pointer per reference.

#include <cstddef>
#include <functional>
#include <utility>

template <class T>
class QVRefPtr {
public:
    QVRefPtr() = default;
    QVRefPtr(std::nullptr_t) {}
    // Explicit, so a raw pointer becomes a reference only where this is written out, and then
    // retains its object once.
    explicit QVRefPtr(T *object) : object_(object)
    {
        if (object_)
            object_->retain();
    }
    QVRefPtr(const QVRefPtr &other) : QVRefPtr(other.object_) {}
    QVRefPtr(QVRefPtr &&other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ~QVRefPtr()
    {
        if (object_)
            object_->release();
    }
    QVRefPtr &operator=(const QVRefPtr &other)
    {
        // Copying before swapping makes self-assignment harmless: the object is retained again
        // before the old reference is released.
        QVRefPtr(other).swap(*this);
        return *this;
    }
    QVRefPtr &operator=(QVRefPtr &&other) noexcept
    {
        QVRefPtr(std::move(other)).swap(*this);
        return *this;
    }
    QVRefPtr &operator=(std::nullptr_t)
    {
        QVRefPtr().swap(*this);
        return *this;
    }

    void swap(QVRefPtr &other) noexcept { std::swap(object_, other.object_); }

    T *get() const { return object_; }
    T *operator->() const { return object_; }
    T &operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Gives up the reference without releasing it; the caller now owns it.
    T *detach() { return std::exchange(object_, nullptr); }

    friend bool operator==(const QVRefPtr &a, const QVRefPtr &b) { return a.object_ == b.object_; }
    friend bool operator==(const QVRefPtr &a, std::nullptr_t) { return a.object_ == nullptr; }
    friend bool operator==(const QVRefPtr &a, const T *b) { return a.object_ == b; }

private:
    T *object_ = nullptr;
};

template <class T>
struct std::hash<QVRefPtr<T>> {
    // Hashes the pointer, matching operator==, so equal references land in one bucket.
    size_t operator()(const QVRefPtr<T> &p) const noexcept { return std::hash<T *>()(p.get()); }
};
