// Objects, their animations, morphs and surfaces.
#include "core/KeLog.h"
#include "overlay/KeOverlay.h"
#include "overlay/SKeOverlay.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneContext.h"
#include "scene/KeSurfaceEffectCommands.h"
#include "script/KeScriptBinding.h"

#include <cmath>

namespace
{
using Int = KeArgInt;
using Num = KeArgNum;
using Str = KeArgStr;

// The most morph targets one SetObjectMorph sets.
constexpr int kMaxMorphs = 60;

// Serves both InstanceObject and CloneObject, so the two commands behave alike. The target id is
// emptied first, without asking whether it is in use.
void cloneObject(int id, int sourceId)
{
    keDeleteObject(id);
    keCloneObject(id, sourceId);
}

// Replaces whatever object holds the id. The delete precedes the load, so the former object is
// gone even when the file cannot be loaded.
void loadObject(const char* path, int id)
{
    keDeleteObject(id);
    keLoadObject(path, id);
}

// Turns any non-zero answer into true, so the binding is given a bool and not the engine's own
// number.
bool objectExist(int id)
{
    return keObjectExist(id) != 0;
}

// The script passes a second number, which is read and then dropped: the engine function takes
// only the id. The unnamed parameter keeps this signature in step with the Int, Num readers of its
// row.
void setAlphaMappingOn(int id, float)
{
    keSetAlphaMappingOn(id);
}

const char* objectAnimationName(int id, int index)
{
    // A null name becomes an empty text, so the binding never has to turn a null pointer into a
    // Lua value.
    const char* name = keObjectAnimationName(id, index);
    return name ? name : "";
}

// Reads the table argument as an array of at most kMaxMorphs numbers.
int readNumbers(lua_State* lua, int arg, lua_Number* out)
{
    // Raises a Lua error and does not return when the argument is not a table, so the raw accesses
    // below can rely on one.
    luaL_checktype(lua, arg, LUA_TTABLE);
    // The raw length ignores a __len metamethod, so no script code runs here.
    const lua_Unsigned length = lua_rawlen(lua, arg);
    if (length > lua_Unsigned(kMaxMorphs))
        luaL_argerror(lua, arg,
                      lua_pushfstring(lua, "Exceed buffer capacity %d>%d",
                                      static_cast<int>(length > 0x7fffffff ? 0x7fffffff : length),
                                      kMaxMorphs));
    // The check above left a length of 0 to 60, so the cast cannot lose anything and the writes
    // below stay inside the caller's buffer. With 61 entries the script gets "Exceed buffer
    // capacity 61>60" instead.
    const int count = static_cast<int>(length);
    for (int entry = 0; entry < count; ++entry)
    {
        // Lua arrays start at 1, so entry 0 is read from index 1. A hole in the table reads as nil
        // and is refused by the type test.
        lua_rawgeti(lua, arg, entry + 1);
        // The type is tested before the conversion because lua_tonumber also accepts numeric
        // strings: "3" is refused here although it would convert.
        if (lua_type(lua, -1) != LUA_TNUMBER)
            luaL_error(lua, "invalid entry #%d in array argument #%d (expected number, got %s)",
                       entry, arg, luaL_typename(lua, -1));
        out[entry] = lua_tonumber(lua, -1);
        // Dropping the value each time round keeps the stack at one extra slot, however long the
        // table is.
        lua_pop(lua, 1);
    }
    return count;
}

// Bound directly, without keBind, because two of its arguments are tables. Everything is checked
// before the engine is called, so a bad entry leaves the object's morphs as they were. The arrays
// are plain stack storage, so a Lua error that leaves by longjmp skips no destructor.
int bindSetObjectMorph(lua_State* lua, const SKeScriptCommand&)
{
    const int id = KeArgInt::read(lua, 1);
    lua_Number morphValues[kMaxMorphs];
    lua_Number weightValues[kMaxMorphs];
    const int morphCount = readNumbers(lua, 2, morphValues);
    const int weightCount = readNumbers(lua, 3, weightValues);
    // Morphs and weights pair up by position, so {1, 2} with {0.5} is an error and not a partial
    // update.
    if (morphCount != weightCount)
        return luaL_error(lua,
                          "the number of morphs(%d) is not equals to the number of weights(%d)",
                          morphCount, weightCount);
    int morphs[kMaxMorphs];
    float weights[kMaxMorphs];
    for (int entry = 0; entry < morphCount; ++entry)
    {
        // A morph index is an integer; one that is not, or that no int
        // holds, names no target.
        const lua_Number index = morphValues[entry];
        // The range test is written as a negation so that NaN, for which every comparison is
        // false, is refused too. It also comes before the cast, which is undefined for a value no
        // int can hold. 3.0 passes, 2.5 fails on trunc.
        if (!(index >= -2147483648.0 && index <= 2147483647.0) || std::trunc(index) != index)
            luaL_error(lua, "invalid entry #%d in array argument #%d (expected integer, got %s)",
                       entry, 2, "number");
        morphs[entry] = static_cast<int>(index);
        weights[entry] = static_cast<float>(weightValues[entry]);
    }
    // Two empty tables are accepted and arrive here with a count of 0; the arrays are then unset
    // and must not be read.
    keSetObjectMorph(id, morphCount, morphs, weights);
    return 0;
}

// An image's texture for a surface channel; the image table belongs to
// the overlay, which the scene layer below cannot see.
void setObjectSurfaceParamTexImg(int id, int surface, const char* parameter, int imageId)
{
    // Either the overlay or its image table may be absent. Both cases end as a null image, the
    // same as an unknown image id.
    SKeOverlay* overlay = keOverlay();
    KeIdTable* images = overlay ? overlay->images : nullptr;
    auto* image = images ? keIdTableGetAs<SKeImage>(*images, imageId) : nullptr;
    // A missing image is an error only when the parameter names a texture channel. Any other name
    // goes on to the scene call with a null texture, which leaves the handling of that name to the
    // scene layer.
    if (keSurfaceParameterChannel(parameter) >= 0 && !image)
    {
        keLog(KE_LOG_ERROR, "Image %d does not exist", imageId);
        return;
    }
    keSetObjectSurfaceParamTexture(id, surface, parameter, image ? image->texture.get() : nullptr);
}

// InstanceObject and CloneObject share one function, and the local wrappers stand in where the
// engine's signature or result does not suit a script. SetObjectMorph names its binding directly
// because it reads the Lua stack itself. SetObjectSurfaces is bound as not implemented, and the
// two rotation-order names have no effect. DeleteObject alone carries the loading flag.
constexpr SKeScriptCommand kObjects[] = {
    {"InstanceObject", keBind<cloneObject, Int, Int>},
    {"CloneObject", keBind<cloneObject, Int, Int>},
    {"LoadObject", keBind<loadObject, Str, Int>},
    {"ObjectExist", keBind<objectExist, Int>},
    {"ObjectVisible", keBindBool<keObjectVisible, Int>},
    {"SetObjectSurfaces", keBindNotImplemented},
    {"SetObjectRotationXYZ", keBindNoEffectInt},
    {"SetObjectRotationZYX", keBindNoEffectInt},
    {"GhostObjectOn", keBind<keGhostObjectOn, Int>},
    {"SetAlphaMappingOn", keBind<setAlphaMappingOn, Int, Num>},
    {"ShowObject", keBind<keShowObject, Int>},
    {"HideObject", keBind<keHideObject, Int>},
    {"DeleteObject", keBind<keDeleteObject, Int>, KE_SCRIPT_NOT_WHILE_LOADING},
    {"PositionObject", keBind<kePositionObject, Int, Num, Num, Num>},
    {"RotateObject", keBind<keRotateObject, Int, Num, Num, Num>},
    {"ScaleObject", keBind<keScaleObject, Int, Num, Num, Num>},
    {"TotalObjectFrames", keBind<keTotalObjectFrames, Int>},
    {"SetObjectFrame", keBind<keSetObjectFrame, Int, Num>},
    {"UseAnimationFromObject", keBind<keUseAnimationFromObject, Int, Int>},
    {"ObjectAnimationCount", keBind<keObjectAnimationCount, Int>},
    {"ObjectAnimationName", keBind<objectAnimationName, Int, Int>},
    {"ObjectAnimationBegin", keBind<keObjectAnimationBegin, Int, Int>},
    {"ObjectAnimationEnd", keBind<keObjectAnimationEnd, Int, Int>},
    {"ObjectAnimationSpeed", keBind<keObjectAnimationSpeed, Int, Int>},
    {"LockObjectOn", keBind<keLockObjectOn, Int>},
    {"LockObjectOff", keBind<keLockObjectOff, Int>},
    {"GetObjectRadius", keBind<keGetObjectRadius, Int>},
    {"SetObjectMorph", bindSetObjectMorph},
    {"GetObjectMorphCount", keBind<keGetObjectMorphCount, Int>},
    {"SetObjectSurfaceParamTex", keBindDiscard<keSetObjectSurfaceParamTex, Int, Int, Str, Str>},
    {"SetObjectSurfaceParamTexImg", keBind<setObjectSurfaceParamTexImg, Int, Int, Str, Int>},
    {"SetObjectSurfaceParamInt", keBindDiscard<keSetObjectSurfaceParamInt, Int, Int, Str, Int>},
    {"SetObjectSurfaceParamFloat", keBindDiscard<keSetObjectSurfaceParamFloat, Int, Int, Str, Num>},
    {"SetObjectSurfaceParamFloat3",
     keBindDiscard<keSetObjectSurfaceParamFloat3, Int, Int, Str, Num, Num, Num>},
    {"SetObjectSurfaceEffect", keBindDiscard<keSetObjectSurfaceEffect, Int, Int, Int>},
    {"SetObjectSurfaceEffectTechnique",
     keBindDiscard<keSetObjectSurfaceEffectTechnique, Int, Int, Int>},
    {"UpdateObjectFromSurfaces", keBindDiscard<keUpdateObjectFromSurfaces, Int>},
};
} // namespace

// The rows are constant and live as long as the program, so the view can be stored.
std::span<const SKeScriptCommand> keScriptObjectCommands()
{
    return kObjects;
}
