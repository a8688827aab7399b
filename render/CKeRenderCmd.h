// One command of a render command list (see CKeRendererCmds): its name and
// type, the switches that turn it off while baking or while displaying, the
// condition its name may carry, and the textures its inputs and outputs name.
// Commands are built once from their records and run every frame.
#pragma once

#include "core/KeIrrlicht.h"
#include "render/IKeSceneDrawList.h"
#include "render/KeRenderExpression.h"
#include "render/SKeRenderCommand.h"

#include <string>
#include <vector>

class CKeEffect;
class CKeRenderServices;
class CKeRendererCtxAdv;
class IKeLastFrameInfo;
class IKeVideoDriverExt;

class CKeRenderCmd
{
public:
    // A set of targets that commands read and write in turn ("Acc[]",
    // "Acc[0-3]"): the current index moves on whenever a command reads and
    // writes the same set, and returns to 0 each frame unless a "Create
    // Texture" of the base name asks it not to.
    struct SFlipFlopEntry
    {
        std::string base;
        int first = 0;
        int size = 0;
        std::vector<irr::video::ITexture*> textures;
        int current = 0;
        bool doNotReset = false;
    };

    // What building a command may look at; the effects and lights that
    // "Effect" and light-node parameters index (null where missing).
    struct SBuildContext
    {
        irr::video::IVideoDriver* driver = nullptr;
        std::vector<SFlipFlopEntry>* flipFlops = nullptr;
        const std::vector<CKeEffect*>* effects = nullptr;
        const std::vector<irr::scene::ILightSceneNode*>* lights = nullptr;
    };

    // The node lists of a frame, in the order "RenderList" numbers them
    // past the first: visible, solid, transparent, transparent effects,
    // shadow casters; and the lights.
    enum class EList
    {
        Visible,
        Solid,
        Transparent,
        TransparentEffects,
        ShadowCasters,
        Lights,
        Count,
    };

    // What a command runs with in a frame.
    struct SExecContext
    {
        irr::video::IVideoDriver* driver = nullptr;
        irr::scene::ISceneManager* smgr = nullptr;
        IKeVideoDriverExt* driverExt = nullptr;
        IKeLastFrameInfo* lastFrame = nullptr;
        CKeRendererCtxAdv* context = nullptr;
        CKeRenderServices* services = nullptr;
        std::vector<SFlipFlopEntry>* flipFlops = nullptr;
        const IKeSceneDrawList::NodeArray* lists[int(EList::Count)] = {};
        // The renderer's target: null is the back buffer.
        irr::video::ITexture* finalTarget = nullptr;
        bool cameraCut = false;
        // Rendering into an image, probe or cube map.
        bool baking = false;
        bool mirrored = false;
        irr::u32 framesShown = 0;
        irr::s32 sceneTime = 0;     // ms
        irr::s32 lastSceneTime = 0; // ms, the frame before
    };

    // An input or output as its command resolved it when built.
    struct SBinding
    {
        std::string slot;
        int number = 0; // the digits of "s7" or "Color2"
        SKeTextureReference ref;
        irr::video::ITexture* texture = nullptr; // plain
        int flipFlop = -1;                       // index into the table
        std::vector<irr::video::ITexture*> rotating;
    };

    enum class EKind
    {
        Other,
        BeginBlock,
        EndBlock,
    };

    virtual ~CKeRenderCmd() = default;
    // Reads the record; false (logged) when the command cannot run.
    virtual bool setup(SBuildContext& build, const SKeRenderCommand& record);
    virtual bool isEnabled(const SExecContext& exec) const;
    virtual void execute(SExecContext& exec) = 0;

    EKind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }

    // The texture a binding names this frame; null with isDisplay set for
    // the renderer's final target when that is the back buffer.
    static irr::video::ITexture* resolve(const SBinding& binding, const SExecContext& exec);
    static bool isDisplay(const SBinding& binding) { return binding.ref.kind == KE_TEXREF_DISPLAY; }
    static bool sameFlipFlop(const SBinding& a, const SBinding& b)
    {
        return a.flipFlop >= 0 && a.flipFlop == b.flipFlop;
    }
    static void advance(const SBinding& binding, SExecContext& exec);
    // Sets target (null: the back buffer) and copies source into it.
    static bool copyInto(SExecContext& exec, irr::video::ITexture* source,
                         irr::video::ITexture* target);
    // A post command its settings switched off hands its source on: a copy
    // into the output, or nothing when both are the same flip-flop set
    // (the set holds the image already).
    static void passThrough(SExecContext& exec, const SBinding& source, const SBinding& output);
    // Resolves the source, moves a shared flip-flop set on, resolves the
    // output: the order every command that reads and writes follows.
    static void resolvePair(SExecContext& exec, const SBinding& source, const SBinding& output,
                            irr::video::ITexture*& outSource, irr::video::ITexture*& outOutput);

protected:
    // Resolves a reference when the command is built; false (logged) when
    // its textures do not exist.
    bool bind(SBuildContext& build, const SKeCommandConnect& connect, bool output,
              SBinding& out) const;
    // The connection of that slot, null when there is none.
    static const SKeCommandConnect* findSlot(const std::vector<SKeCommandConnect>& list,
                                             const char* slot);
    int intParameter(const SKeRenderCommand& record, const char* parameter, int fallback) const;
    // The light a "ViewNode" parameter names, null without one.
    static irr::scene::ILightSceneNode* viewLight(const SBuildContext& build,
                                                  const SKeRenderCommand& record);
    float floatParameter(const SKeRenderCommand& record, const char* parameter,
                         float fallback) const;
    // The common set-up errors.
    bool needInputs(const SKeRenderCommand& record) const;
    bool needOutputs(const SKeRenderCommand& record) const;

    // Binds the first input of that slot (required: "Missing input").
    bool bindInput(SBuildContext& build, const SKeRenderCommand& record, const char* slot,
                   SBinding& out) const;
    // Binds the first output.
    bool bindFirstOutput(SBuildContext& build, const SKeRenderCommand& record, SBinding& out) const;

    // The commands with a time window ("UseStartEnd", "StartTime",
    // "EndTime", seconds) call this from isEnabled.
    bool inTimeWindow(const SExecContext& exec) const;
    void readTimeWindow(const SKeRenderCommand& record);
    // Settings of the render-settings record that switch post commands.
    static bool postEffectsOn(const SExecContext& exec);

    EKind kind_ = EKind::Other;
    std::string name_;
    std::string type_;
    bool disabledWhenBaking_ = false;
    bool disabledWhenDisplay_ = false;
    CKeRenderExpression condition_;
    int useStartEnd_ = 0;
    float startTime_ = 0;
    float endTime_ = 0;
};

// The number of a slot named prefix + digits ("s12", "Color3") when it is
// at most highest; -1 otherwise.
int keCmdSlotNumber(const std::string& slot, const char* prefix, int highest);

// Sets the driver's view (and projection) for the "View" parameter of a
// command and puts back what it found when it goes: 0 keeps the camera's,
// 1 mirrors the camera's view (Y negated), 2 looks from a light as its
// shadow map does.
class KeCmdViewScope
{
public:
    KeCmdViewScope(irr::video::IVideoDriver* driver, irr::scene::ISceneManager* smgr, int view,
                   irr::scene::ILightSceneNode* light);
    ~KeCmdViewScope();
    KeCmdViewScope(const KeCmdViewScope&) = delete;
    KeCmdViewScope& operator=(const KeCmdViewScope&) = delete;
    bool mirrored() const { return mirrored_; }

private:
    irr::video::IVideoDriver* driver_;
    irr::core::matrix4 view_;
    irr::core::matrix4 projection_;
    bool changed_ = false;
    bool mirrored_ = false;
};
