#include "app/KeSetup.h"

#include "app/KeLog.h"

// The device and engine bootstrap are not part of this build yet: nothing can
// be set up, so there is never anything to end.

int keSetupFromFile(const char*, const char*, const SetupOverrides*, bool)
{
    return keNotAvailable("Engine setup (window and 3D device)");
}

void keTerm() {}

bool keIsSetup()
{
    return false;
}
