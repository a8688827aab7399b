// The one place the engine includes OpenGL: the compatibility profile with
// every entry point Mesa's libGL exports.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
