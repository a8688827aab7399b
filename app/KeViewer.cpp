#include "app/KeViewer.h"

#include "core/KeLog.h"

int keRunViewer(const char*, const SKeRunOptions&)
{
    return keNotAvailable("The scene viewer");
}

int keRunObjectViewer(const char*)
{
    return keNotAvailable("The single-object viewer");
}
