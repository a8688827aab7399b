// The frame commands the viewer and scripts share: the engine clock, the
// present, and the renderers' debug display.
#pragma once

// Milliseconds of the device's timer since the first call (which gives 0);
// 0 without an engine.
int keTimer();
// Draws and presents the frame (the 3D scene, then the 2D overlay).
void keSync();
// Non-zero: the renderers draw their intermediate targets over the frame.
void keRenderSetDebug(int mode);
// Runs the device's event loop once; false once the device has stopped
// (its window closed) or when no engine runs.
bool keRun();
// Waits that many milliseconds (none for 0 or less).
void keSleep(int ms);
// Marks the render targets as holding drawn content, as a render into a
// target does; the mark is only ever set (false leaves it as it is).
void keHasPrecalcRenderTargets(bool precalc);
