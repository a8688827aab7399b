#include "app/KeViewer.h"

#include "core/KeLog.h"

int keRunViewer(const char*, const SKeRunOptions&)
{
    return keNotAvailable("The scene viewer");
}
