/*
 * Keeps two ID tables found through the scene context, one of shader effects and one of camera
 * effects, and turns commands on an ID into calls on the CKeEffect its record holds. Loading
 * reserves the ID first, then compiles, then either stores the effect in the record or takes the
 * record out again. Constants, textures and whole parameter sets are looked up by name in the
 * effect, and failures are logged and returned as -1. Showing or hiding a camera effect flips a
 * flag in its record and then rebuilds the list in the application's render settings. That list is
 * filled with plain pointers from the records, so a camera effect is hidden before its record
 * goes.
 */
#include "scene/KeEffects.h"

#include "core/KeLog.h"
#include "effects/CKeEffect.h"
#include "effects/CKeEffectManager.h"
#include "render/KeRendering.h"
#include "render/SKeRenderSettings.h"
#include "render/files/KeDataFiles.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "scene/KeSceneContext.h"

#include <memory>

using namespace irr;

namespace
{
KeIdTable* effectTable()
{
    return keSceneContext().effects;
}

KeIdTable* cameraTable()
{
    return keSceneContext().cameraEffects;
}

// The shared lookup of the effect commands: a null return has already been logged, so callers just
// stop. A non-null return also proves that the table exists, which keDeleteEffect relies on.
SKeEffectRecord* findEffect(int id)
{
    KeIdTable* table = effectTable();
    auto* record = table ? keIdTableGetAs<SKeEffectRecord>(*table, id) : nullptr;
    if (!record)
        keLog(KE_LOG_ERROR, "Effect ID %d does not exist. %s", id, keIdLastError(table));
    return record;
}

SKeCameraEffectRecord* findCameraEffect(int id)
{
    KeIdTable* table = cameraTable();
    auto* record = table ? keIdTableGetAs<SKeCameraEffectRecord>(*table, id) : nullptr;
    if (!record)
        keLog(KE_LOG_ERROR, "Camera Effect ID %d does not exist. %s", id, keIdLastError(table));
    return record;
}

// Compile errors must show even when Irrlicht's log is silenced.
class KeCompileLogLevel
{
public:
    // Raises the log level only when it would swallow errors: ELL_NONE becomes ELL_ERROR for the
    // lifetime of the object, while ELL_WARNING already lets errors through and stays. With no
    // device there is no logger and both ends do nothing.
    KeCompileLogLevel()
    {
        IrrlichtDevice* device = keSceneContext().device;
        logger_ = device ? device->getLogger() : nullptr;
        if (logger_)
        {
            saved_ = logger_->getLogLevel();
            if (saved_ > ELL_ERROR)
                logger_->setLogLevel(ELL_ERROR);
        }
    }
    // Puts back the level read at construction, on every way out of the scope, early returns
    // included.
    ~KeCompileLogLevel()
    {
        if (logger_)
            logger_->setLogLevel(saved_);
    }
    KeCompileLogLevel(const KeCompileLogLevel&) = delete;
    KeCompileLogLevel& operator=(const KeCompileLogLevel&) = delete;

private:
    ILogger* logger_ = nullptr;
    ELOG_LEVEL saved_ = ELL_INFORMATION;
};

// Compiles a file with a macro list for the camera effects. Returns null with the reason in
// `error`, which is left untouched on success.
KeIrrPtr<CKeEffect> compile(const std::string& path, const SShaderMacroList& macros,
                            std::string& error)
{
    CKeEffectManager* manager = keSceneContext().effectManager;
    if (!manager)
    {
        error = "no effect manager";
        return {};
    }
    // The defines point into the strings of `macros`, so that list has to outlive the createEffect
    // call; the caller's argument does. Two macros give three entries, because the empty pair
    // appended after the loop marks the end of the array.
    std::vector<SKeShaderDefine> defines;
    for (const SShaderMacro& macro : macros)
        defines.push_back({macro.name.c_str(), macro.definition.c_str()});
    defines.push_back({});
    // Declared just before the compile so that the logger is back at its own level once the
    // function returns.
    const KeCompileLogLevel level;
    KeIrrPtr<CKeEffect> effect = manager->createEffect(path, defines.data());
    if (!effect)
        error = manager->getLastError();
    return effect;
}

} // namespace

// Takes a ready array of defines, ended by a null pair, and hands it on unchanged together with
// the base material. keLoadEffectVariant builds on this and adds the ID.
KeIrrPtr<CKeEffect> keCompileEffectVariant(const std::string& path, const SKeShaderDefine* macros,
                                           int baseMaterial, std::string& error)
{
    CKeEffectManager* manager = keSceneContext().effectManager;
    if (!manager)
    {
        error = "no effect manager";
        return {};
    }
    const KeCompileLogLevel level;
    KeIrrPtr<CKeEffect> effect = manager->createEffect(path, macros, baseMaterial);
    if (!effect)
        error = manager->getLastError();
    return effect;
}

namespace
{
// Puts a fresh record under an ID for either table; `what` only names the kind in the log. A
// missing table and a refused ID end the same way, with -1 and one logged line.
template <class Record>
int insertRecord(KeIdTable* table, int id, std::unique_ptr<Record>& record, const char* what)
{
    if (!table || keIdTableInsertRecord(*table, id, record) != 0)
    {
        keLog(KE_LOG_ERROR, "invalid %s ID %d : %s", what, id, keIdLastError(table));
        return -1;
    }
    return 0;
}

// The renderers take the shown effects from the application's settings.
void publishShownCameraEffects()
{
    SKeAppRenderSettings* settings = keAppRenderSettings();
    KeIdTable* table = cameraTable();
    if (!settings)
        return;
    // Cleared before the table is tested, so that a missing table leaves an empty list and not
    // pointers from an earlier call.
    settings->cameraEffects.clear();
    if (!table)
        return;
    // The list is rebuilt in the order the table is walked, so showing ID 7 and then ID 3 does not
    // put 7 first merely because it was shown first.
    keIdTableForEach(*table,
                     [&](int32_t, void* record)
                     {
                         auto* camera = static_cast<SKeCameraEffectRecord*>(record);
                         if (camera->shown)
                             settings->cameraEffects.push_back(camera->effect.get());
                     });
}

// The common path of the constant setters: find the record, turn the name into a parameter index,
// then let `set` store the value. A null name is looked up as an empty one. An unknown name and a
// refused value are logged with different messages, but both return -1.
int setConstant(int id, const char* name, const std::function<bool(CKeEffect&, int)>& set)
{
    SKeEffectRecord* record = findEffect(id);
    if (!record)
        return -1;
    const int parameter = record->effect->getParameterIndex(name ? name : "");
    if (parameter < 0)
    {
        keLog(KE_LOG_ERROR, "Unknown constant '%s'", name ? name : "");
        return -1;
    }
    if (!set(*record->effect, parameter))
    {
        keLog(KE_LOG_ERROR, "failed to set value for constant '%s'", name);
        return -1;
    }
    return 0;
}

// The texture source handed to keApplyEffectTextures. A reference is looked up among the driver's
// textures and is not loaded when absent, whereas any other name is loaded as a file.
video::ITexture* paramTexture(const std::string& name, bool reference)
{
    const SKeSceneContext& context = keSceneContext();
    if (name.empty() || !context.device)
        return nullptr;
    if (reference)
    {
        // The driver extension has the first and final say when present: a miss there returns null
        // without asking the plain driver.
        if (context.driverExt)
            return context.driverExt->findTexture(name.c_str());
        return context.device->getVideoDriver()->findTexture(name.c_str());
    }
    return keLoadTexture(context.device, name);
}

// Both appliers: step 1 textures (when asked), step 2 values.
int applyParams(CKeEffect& effect, const KeEffectParams& params, bool withTextures,
                const char* what, int id)
{
    // A failure in the textures does not stop the values from being set, so one bad image costs
    // only its own parameter. The result is -1 if either step failed.
    int result = 0;
    if (withTextures && !keApplyEffectTextures(effect, params, paramTexture))
    {
        keLog(KE_LOG_ERROR, "%s ID %d: failed to set textures of shader '%s'", what, id,
              params.file.c_str());
        result = -1;
    }
    if (!keApplyEffectValues(effect, params, params.silentErrors))
    {
        keLog(KE_LOG_ERROR, "%s ID %d: failed to set parameters of shader '%s'", what, id,
              params.file.c_str());
        result = -1;
    }
    return result;
}
} // namespace

int keLoadEffect(const char* path, int id)
{
    // The lone empty pair is a macro list with no entries, and -1 leaves the base material to the
    // file.
    const SKeShaderDefine none{};
    return keLoadEffectVariant(path, id, &none, -1);
}

int keLoadEffectVariant(const char* path, int id, const SKeShaderDefine* macros, int baseMaterial)
{
    const std::string file = path ? path : "";
    auto record = std::make_unique<SKeEffectRecord>();
    KeIdTable* table = effectTable();
    // The ID is claimed before compiling, so a refused ID is reported without the cost of a
    // compile.
    if (insertRecord(table, id, record, "effect") != 0)
        return -1;
    std::string error;
    KeIrrPtr<CKeEffect> effect = keCompileEffectVariant(file, macros, baseMaterial, error);
    if (!effect)
    {
        keLog(KE_LOG_ERROR, "Failed to load effect '%s' : %s", file.c_str(), error.c_str());
        // Takes the reserved record out again, otherwise keEffectExist would report an ID whose
        // effect is null and the setters would dereference it.
        keIdTableTakeRecord<SKeEffectRecord>(*table, id);
        return -1;
    }
    // The record belongs to the table since the insert, so it is reached through its ID and no
    // longer through the local pointer.
    keIdTableGetAs<SKeEffectRecord>(*table, id)->effect = effect;
    return 0;
}

// Unlike findEffect this logs nothing, so a script can probe for a free ID quietly.
bool keEffectExist(int id)
{
    KeIdTable* table = effectTable();
    return table && keIdTableGet(*table, id);
}

void keDeleteEffect(int id)
{
    KeIdTable* table = effectTable();
    if (!findEffect(id))
        return;
    // The returned owner is dropped at once, which destroys the record and its reference to the
    // effect. A camera effect made from the same ID holds its own reference and keeps working.
    keIdTableTakeRecord<SKeEffectRecord>(*table, id);
}

// The pointer is borrowed: the record keeps the reference, so it is good only while something
// still holds the effect.
CKeEffect* keEffectObject(int id)
{
    SKeEffectRecord* record = findEffect(id);
    return record ? record->effect.get() : nullptr;
}

int keSetEffectConstantBoolean(int id, const char* name, bool value)
{
    return setConstant(id, name, [&](CKeEffect& e, int p) { return e.setBool(p, value); });
}

int keSetEffectConstantInteger(int id, const char* name, int value)
{
    return setConstant(id, name, [&](CKeEffect& e, int p) { return e.setInt(p, value); });
}

int keSetEffectConstantFloat(int id, const char* name, float value)
{
    return setConstant(id, name, [&](CKeEffect& e, int p) { return e.setFloat(p, value); });
}

int keSetEffectConstantFloatN(int id, const char* name, const float* values, int count)
{
    return setConstant(id, name,
                       [&](CKeEffect& e, int p) { return e.setFloats(p, values, count); });
}

int keSetEffectTextureObject(int id, const char* name, video::ITexture* texture)
{
    SKeEffectRecord* record = findEffect(id);
    if (!record)
        return -1;
    const int parameter = record->effect->getParameterIndex(name ? name : "");
    if (parameter < 0)
    {
        keLog(KE_LOG_ERROR, "Unknown texture '%s'", name ? name : "");
        return -1;
    }
    if (!record->effect->setTexture(parameter, texture, SKeFxSampler().flags()))
    {
        keLog(KE_LOG_ERROR, "failed to set texture '%s'", name);
        return -1;
    }
    return 0;
}

int keSetEffectTexture(int id, const char* name, const char* file)
{
    // Checked before the load, so an unknown ID does not bring a texture into memory for nothing.
    if (!findEffect(id))
        return -1;
    video::ITexture* texture = paramTexture(file ? file : "", false);
    if (!texture)
        keLog(KE_LOG_ERROR, "failed to load texture '%s' ", file ? file : "");
    // A failed load leaves the parameter without a texture rather than
    // with the previous one.
    const int result = keSetEffectTextureObject(id, name, texture);
    // Unbinding after a failed load may itself succeed and give 0, yet the command still has to
    // report the failed load as -1.
    return texture ? result : -1;
}

int keSetEffectParams(int id, const KeEffectParams& params, bool withTextures)
{
    SKeEffectRecord* record = findEffect(id);
    if (!record)
        return -1;
    return applyParams(*record->effect, params, withTextures, "Effect", id);
}

int keMakeCameraEffect(int id, int effectId)
{
    SKeEffectRecord* source = findEffect(effectId);
    if (!source)
        return -1;
    auto record = std::make_unique<SKeCameraEffectRecord>();
    // Shares the effect object instead of compiling a second one, so a constant set through the
    // effect ID also changes what the camera effect draws.
    record->effect = source->effect;
    record->file = source->effect->name();
    // The new record starts hidden; nothing reaches the renderers until keShowCameraEffect.
    return insertRecord(cameraTable(), id, record, "Camera Effect");
}

int keMakeCameraEffectFromFile(int id, const char* path, const char* compileFlags)
{
    const std::string file = path ? path : "";
    auto record = std::make_unique<SKeCameraEffectRecord>();
    record->file = file;
    if (insertRecord(cameraTable(), id, record, "Camera Effect") != 0)
        return -1;
    std::string error;
    // The flags become macros here: "BLUR, FAST" defines both BLUR and FAST as "1", and null flags
    // are read as an empty string.
    KeIrrPtr<CKeEffect> effect =
        compile(file, keCompileFlagMacros(compileFlags ? compileFlags : ""), error);
    if (!effect)
    {
        keLog(KE_LOG_ERROR, "Camera Effect ID %d : Failed to compile effect %s", id, file.c_str());
        keIdTableTakeRecord<SKeCameraEffectRecord>(*cameraTable(), id);
        return -1;
    }
    keIdTableGetAs<SKeCameraEffectRecord>(*cameraTable(), id)->effect = effect;
    return 0;
}

bool keCameraEffectExist(int id)
{
    KeIdTable* table = cameraTable();
    return table && keIdTableGet(*table, id);
}

void keDeleteCameraEffect(int id)
{
    if (!findCameraEffect(id))
        return;
    // Has to come before the record is taken out: hiding republishes the list without this effect,
    // so the settings do not keep a pointer to an effect the record may be the last to hold.
    keHideCameraEffect(id);
    keIdTableTakeRecord<SKeCameraEffectRecord>(*cameraTable(), id);
}

void keShowCameraEffect(int id)
{
    SKeCameraEffectRecord* record = findCameraEffect(id);
    // An effect already shown needs no new list, so repeated calls each frame cost only the
    // lookup.
    if (!record || record->shown)
        return;
    record->shown = true;
    publishShownCameraEffects();
}

void keHideCameraEffect(int id)
{
    SKeCameraEffectRecord* record = findCameraEffect(id);
    if (!record || !record->shown)
        return;
    record->shown = false;
    publishShownCameraEffects();
}

// Only stores the number; the published list is not rebuilt.
void keSetCameraEffectPriority(int id, int priority)
{
    if (SKeCameraEffectRecord* record = findCameraEffect(id))
        record->priority = priority;
}

int keSetCameraEffectParams(int id, const KeEffectParams& params, bool withTextures)
{
    SKeCameraEffectRecord* record = findCameraEffect(id);
    if (!record)
        return -1;
    return applyParams(*record->effect, params, withTextures, "Camera Effect", id);
}

// Reads the flags in the records, not the published list, so it also answers when there are no
// render settings.
std::vector<int> keShownCameraEffects()
{
    std::vector<int> shown;
    if (KeIdTable* table = cameraTable())
        keIdTableForEach(*table,
                         [&](int32_t id, void* record)
                         {
                             if (static_cast<SKeCameraEffectRecord*>(record)->shown)
                                 shown.push_back(id);
                         });
    return shown;
}

// The table hands records over untyped, so each table needs the release function of its own record
// type; the cast is right only for records made by keLoadEffectVariant.
void keReleaseEffectRecord(int32_t, void* record)
{
    delete static_cast<SKeEffectRecord*>(record);
}

void keReleaseCameraEffectRecord(int32_t, void* record)
{
    delete static_cast<SKeCameraEffectRecord*>(record);
}
