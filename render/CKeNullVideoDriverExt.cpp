/*
 * Takes the video driver from the device once, at construction.
 */
#include "render/CKeNullVideoDriverExt.h"

CKeNullVideoDriverExt::CKeNullVideoDriverExt(irr::IrrlichtDevice* device)
    : device_(device), driver_(device ? device->getVideoDriver() : nullptr)
{
}
