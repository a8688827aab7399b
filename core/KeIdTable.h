// Tables that map caller-chosen integer IDs to the engine's records for
// images, objects, lights and the rest. A table never allocates IDs and never
// owns its records: the command that inserts an ID creates the record and the
// command that removes it destroys it. Failures never log; they leave a text
// in the table's keIdLastError() for the caller to include in its own message.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct KeIdTable
{
    int32_t capacity = 0; // valid IDs are 0 to capacity - 1
    int32_t highest = 0;  // highest ID ever inserted; removal never lowers it
    std::unique_ptr<void*[]> slots;
    // Written by failed lookups too, which take the table as const.
    mutable std::string lastError;
};

using KeIdTablePtr = std::unique_ptr<KeIdTable>;

// Table capacities the engine creates.
constexpr int32_t KE_ID_TABLE_CAPACITY = 1000;
constexpr int32_t KE_ID_TABLE_MUSIC_CAPACITY = 50;
constexpr int32_t KE_ID_TABLE_WATCH_CAPACITY = 100;

// A new table with every slot empty; null when memory is exhausted or the
// capacity is negative.
KeIdTablePtr keIdTableCreate(int32_t capacity);

// 0, or -1 when the ID is out of range or already in use.
int keIdTableInsert(KeIdTable& table, int32_t id, void* record);

// The record, or null when the ID is out of range (with a last-error text)
// or empty (without one).
void* keIdTableGet(const KeIdTable& table, int32_t id);

// 0, or -1 when the ID is out of range or empty. The record is not destroyed.
int keIdTableRemove(KeIdTable& table, int32_t id);

int32_t keIdTableHighest(const KeIdTable& table);

// Releases the table, never the records it still maps.
void keIdTableDestroy(KeIdTablePtr table);

// The message of the table's last failed operation ("" before any failure
// and for no table).
const char* keIdLastError(const KeIdTable* table);

template <class T> T* keIdTableGetAs(const KeIdTable& table, int32_t id)
{
    return static_cast<T*>(keIdTableGet(table, id));
}

// Calls fn(id, record) for every filled slot from 0 to the highest ID.
template <class Fn> void keIdTableForEach(const KeIdTable& table, Fn&& fn)
{
    const int32_t last = keIdTableHighest(table);
    for (int32_t id = 0; id <= last && id < table.capacity; ++id)
        if (void* record = table.slots[id])
            fn(id, record);
}
