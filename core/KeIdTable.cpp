/*
 * Implements a fixed-size array of record pointers indexed by ID, where a null slot means the ID
 * is free. Insert, get and remove first pass the ID through one range check, then look at the
 * slot. A failure leaves its text in the table itself, so tables do not overwrite each other's
 * messages.
 */
#include "core/KeIdTable.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace
{

void setLastError(const KeIdTable& table, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void setLastError(const KeIdTable& table, const char* format, ...)
{
    // Longer messages are cut to 1023 characters plus the NUL.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    table.lastError = text;
}

// Range check shared by every operation; an out-of-range ID never reaches
// the slot array.
bool validId(const KeIdTable& table, int32_t id)
{
    if (id < 0)
    {
        setLastError(table, "invalid negative ID %d", id);
        return false;
    }
    // With capacity 1000, ID 999 passes and 1000 fails; a table of capacity 0 rejects every ID.
    if (id >= table.capacity)
    {
        setLastError(table, "invalid ID %d greater or equals than %d", id, table.capacity);
        return false;
    }
    return true;
}

} // namespace

KeIdTablePtr keIdTableCreate(int32_t capacity)
{
    if (capacity < 0)
        return nullptr;
    KeIdTablePtr table(new (std::nothrow) KeIdTable);
    if (!table)
        return nullptr;
    // The trailing parentheses set every slot to null, which the other operations read as empty.
    table->slots.reset(new (std::nothrow) void*[static_cast<size_t>(capacity)]());
    if (!table->slots && capacity > 0)
        return nullptr;
    table->capacity = capacity;
    return table;
}

int keIdTableInsert(KeIdTable& table, int32_t id, void* record)
{
    if (!validId(table, id))
        return -1;
    if (table.slots[id])
    {
        setLastError(table, "id %d already exist", id);
        return -1;
    }
    // A null record would leave the slot counting as empty.
    table.slots[id] = record;
    table.highest = std::max(table.highest, id);
    return 0;
}

void* keIdTableGet(const KeIdTable& table, int32_t id)
{
    if (!validId(table, id))
        return nullptr;
    return table.slots[id];
}

int keIdTableRemove(KeIdTable& table, int32_t id)
{
    if (!validId(table, id))
        return -1;
    if (!table.slots[id])
    {
        setLastError(table, "id %d does not exist", id);
        return -1;
    }
    table.slots[id] = nullptr;
    return 0;
}

int32_t keIdTableHighest(const KeIdTable& table)
{
    return table.highest;
}

void keIdTableDestroy(KeIdTablePtr table)
{
    table.reset();
}

const char* keIdLastError(const KeIdTable* table)
{
    // The pointer lasts until the next failure on this table or its destruction.
    return table ? table->lastError.c_str() : "";
}
