// The ID tables live in core/, so layers below the scene model (music) use
// them too; scene code keeps including them from here.
#pragma once

#include "core/KeIdTable.h"
