// Small pieces the engine's binds share: semantic parsing, the scene-root
// children they count, and uploads by variable name.
#pragma once

#include "core/KeIrrlicht.h"
#include "effects/IKeEffectBind.h"

#include <optional>
#include <string_view>

// The number that makes up all of `text` after `prefix` ("LightPos12" after
// "LightPos" is 12); none when the rest is empty, not all digits or too big.
std::optional<int> keSemanticIndex(std::string_view text, std::string_view prefix);
// The number between `head` and `tail` ("Light[3].Position" with "Light[" and
// "].Position" is 3).
std::optional<int> keSemanticIndex(std::string_view text, std::string_view head,
                                   std::string_view tail);

// Objects are the mesh-type children of the scene root: static, animated,
// point-cache and morph meshes.
bool keIsObjectNode(const irr::scene::ISceneNode* node);
bool keIsLightNode(const irr::scene::ISceneNode* node);
// The index-th child of the root that `kind` accepts, counting from 0 in
// child order; null when there are fewer.
irr::scene::ISceneNode* keRootChild(irr::scene::ISceneManager* scene, int index,
                                    bool (*kind)(const irr::scene::ISceneNode*));

// Uploads to a variable by name, whatever register the constant has.
void keFxSetFloatsByName(irr::video::IMaterialRendererServices* services, EKeFxShaderStage stage,
                         const char* name, const float* data, int count);

// The inverse, or the matrix itself when it has none.
irr::core::matrix4 keInverseOrSelf(const irr::core::matrix4& matrix);
