// Lends a record the engine owns to the layer that works on it, for as long
// as this object lives: the layer's use function gets the record now and
// null on destruction. Declared right after the record, it is taken back
// before the record goes.
#pragma once

template <class T> class KeLend
{
public:
    using Use = void (*)(T*);

    KeLend(Use use, T& record) : use_(use) { use_(&record); }
    ~KeLend() { use_(nullptr); }
    KeLend(const KeLend&) = delete;
    KeLend& operator=(const KeLend&) = delete;

private:
    Use use_;
};
