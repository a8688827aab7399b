// The overlay's draws through an effect, and effect textures taken from
// images: the effect's first technique and pass draw the rectangle, with the
// image (if any) in texture layer 0 and the draw's colour in the vertices.
#pragma once

#include "overlay/SKeOverlay.h"

// What the overlay plays a box or image with effect through; false when
// the effect is gone or nothing could be drawn.
bool keDrawWithEffect2D(const SKeEffectDraw2D& draw);

// Binds an image's texture to an effect's texture parameter; -1 (logged)
// when the image or the parameter does not exist.
int keSetEffectTextureImage(int effectId, const char* name, int imageId);
