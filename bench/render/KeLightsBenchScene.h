// The scene the light pre-pass benchmarks share: a floor and 50
// shadow-casting boxes with LightWave surfaces, a shadowed spot light, a
// shadowed directional light and 8 point lights, in one 640x360 OpenGL
// engine that lives for the whole benchmark run.
#pragma once

class KeEngine;

KeEngine& keBenchEngine();
// Builds the scene for the renderer it selects (materials take its
// effects); false without an engine (no display) or when the renderer
// asked for is not the one made.
bool keBuildLightsBenchScene(bool lightPrePass, bool lights);
