// The one engine object of a process: every piece of engine state that
// outlives a call is a member here or of its running part (KeEngineDevice),
// declared in the order it is made and destroyed in reverse. The lower
// layers reach their records through the pointers the members lend them
// (KeLend), so no layer below needs this type. The entry point (or a tool,
// or a test through tests/support/KeTestEngine.h) makes one; the flat ke*
// commands are a thin front over it.
#pragma once

#include "app/KeBootstrap.h"
#include "app/KeEngineDevice.h"
#include "app/KeScreenModeDialog.h"
#include "core/KeLend.h"
#include "kf/KfStream.h"
#include "pack/KeFileSystem.h"
#include "pack/SKeFileLayer.h"

#include <functional>
#include <memory>

// What the screen-mode dialog keeps between runs.
struct SKeScreenModeDialogState
{
    std::function<void(KeScreenModeDialogView&)> hook;
    KeScreenModeChoice lastChoice;
};

class KeEngine
{
public:
    // Becomes the process's engine (keEngine()); one at a time.
    KeEngine();
    ~KeEngine();
    KeEngine(const KeEngine&) = delete;
    KeEngine& operator=(const KeEngine&) = delete;

    // Ends a running engine, then creates one; false: see keGetBootstrapMessage.
    bool start(const SKeSettings& settings);
    // Ends the running engine; harmless when none runs.
    void stop();
    // The running part; null while none runs.
    KeEngineDevice* running() const { return running_.get(); }

    // Whether keSetup made the running engine and keTerm has not ended it.
    bool isSetUp() const { return setUp_ && running_; }
    void setSetUp(bool setUp) { setUp_ = setUp; }

    SKeScreenModeDialogState& screenModeDialog() { return dialog_; }

private:
    // What exists before and between running engines: the KF hooks and the
    // file layer's requests and mounts (a packed demo mounts its archive
    // before setup), the dialog's hook and answer.
    KfHooks kfHooks_;
    KeLend<KfHooks> kfHooksLent_{kfUseHooks, kfHooks_};
    SKeFileLayer fileLayer_;
    KeLend<SKeFileLayer> fileLayerLent_{keUseFileLayer, fileLayer_};
    SKeScreenModeDialogState dialog_;
    bool setUp_ = false;
    std::unique_ptr<KeEngineDevice> running_;
};

// The process's engine; null while none exists.
KeEngine* keEngine();
// Its running part; null while no engine runs (and while it is ending).
KeEngineDevice* keEngineDevice();
// A table of the running engine, or null.
KeIdTable* keIdTable(EKeIdTable kind);
