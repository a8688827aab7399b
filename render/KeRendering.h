// The application's frame: which renderer draws it, the order of calls
// around it, and the renders into targets. Everything runs on the main
// thread; the state is the engine's SKeRendering, lent with keUseRendering.
#pragma once

#include "core/KeIrrlicht.h"
#include "render/IKeRenderer.h"
#include "render/IKeRendererCtx.h"
#include "render/IKeRendererManager.h"

#include <functional>

class IKeManager;
class IKeSceneManager;
struct SKeAppRenderSettings;
struct SKeRendering;

// Lends the record every function here reads and writes (null: none);
// without one nothing renders and the settings are null.
void keUseRendering(SKeRendering* rendering);
// What the application wants the next frames drawn with; null without an
// engine.
SKeAppRenderSettings* keAppRenderSettings();

// The light pre-pass renderer draws on OpenGL when lightPrePass is set; the
// simple renderer otherwise (and always on the null driver).
struct SKeRendererChoice
{
    bool lightPrePass = false;
    bool antialias = false;
    // Surfaces are drawn with the engine's material effects (OpenGL only);
    // off, with Irrlicht's own materials, whichever renderer draws.
    bool surfaceEffects = true;
};

// Chooses and creates the renderer; false when none could be made.
bool keInitRenderers(irr::IrrlichtDevice* device, IKeManager* manager, IKeSceneManager* sceneExt,
                     const SKeRendererChoice& choice);
// Drops the renderer, then the context, then the manager.
void keReleaseRenderers();

// Opens the driver's scene unless one is open; false when it cannot.
bool keBeginRendering();
// Closes the open scene (presenting it when it is the back buffer).
bool keEndRendering();
bool keIsRendering();

// The visible frame: draws into the back buffer, flushes the overlay and
// presents. beforePresent (may be empty) sees the finished back buffer,
// which is where screenshots are read.
void keRenderFrame(const std::function<void()>& beforePresent = {});
// The same frame into the small dummy target, not presented.
void keRenderDummy();
// Lets draw render through the current renderer (into a target of its
// choice) without post effects, then restores the back buffer.
bool keRenderIntoTarget(const std::function<void(IKeRenderer&)>& draw);

void keSetVelocityOutput(bool deferred, bool forward);
// The 2D overlay drawn over each frame before it is closed.
void keSetOverlayFlush(std::function<void()> flush);
// Set by the device-reset notification.
void keNoteDeviceReset();

IKeRendererManager* keRendererManager();
IKeRenderer* keCurrentRenderer();
// Draws the next frames with renderer (a scene's command renderer) instead
// of the one chosen at start-up; null goes back to that one.
void keSelectRenderer(IKeRenderer* renderer);
IKeRendererCtx* keRendererContext();
// Whether the advanced path (render targets, post chain) is active.
bool keAdvancedRendering();
