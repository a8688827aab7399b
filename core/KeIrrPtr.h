// Holds one reference to an Irrlicht reference-counted object, so grab and
// drop appear here and nowhere else.
#pragma once

#include <utility>

template <class T> class KeIrrPtr
{
public:
    KeIrrPtr() = default;
    // Takes over a reference the caller already owns (a create* result).
    static KeIrrPtr adopt(T* object)
    {
        KeIrrPtr ptr;
        ptr.object_ = object;
        return ptr;
    }
    // Adds a reference of its own (a get* result).
    static KeIrrPtr share(T* object)
    {
        if (object)
            object->grab();
        return adopt(object);
    }

    KeIrrPtr(const KeIrrPtr& other) : object_(other.object_)
    {
        if (object_)
            object_->grab();
    }
    KeIrrPtr(KeIrrPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    KeIrrPtr& operator=(KeIrrPtr other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~KeIrrPtr() { reset(); }

    void reset()
    {
        if (object_)
            std::exchange(object_, nullptr)->drop();
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};
