// The node extension's data: one record per node material, in material
// order, plus the node-wide options. The node owns the extension (it is one
// of its animators), so the extension only points back at the node.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/IKeSceneNodeExt.h"
#include "effects/IKeSurface.h"

#include <algorithm>
#include <vector>

// Marks a material record for the code that finds it from a draw.
constexpr uint32_t KE_PASS_USE_MAGIC = 0x123456;

struct SKeNodeExtMaterial
{
    uint32_t magic = KE_PASS_USE_MAGIC;
    irr::s32 technique = 0;
    irr::s32 pass = 0;
    irr::scene::ISceneNode* node = nullptr;
    irr::u32 materialIndex = 0;
    KeIrrPtr<IKeSurface> surface;
};

class CKeSceneNodeExt final : public IKeSceneNodeExt
{
public:
    explicit CKeSceneNodeExt(irr::scene::ISceneNode* node);

    void animateNode(irr::scene::ISceneNode*, irr::u32) override {}
    // Irrlicht clones a node's animators with the node: the copy keeps the
    // surfaces and options for the new node.
    irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode* node,
                                                irr::scene::ISceneManager* manager) override;

    irr::scene::ISceneNode* getNode() const override { return node_; }
    irr::u32 getMaterialCount() const override { return irr::u32(materials_.size()); }
    void setSurface(irr::u32 material, IKeSurface* surface) override;
    IKeSurface* getSurface(irr::u32 material) const override;
    const SKeNodeExtMaterial* getMaterialRecord(irr::u32 material) const;

    void setCastShadow(bool cast) override { castShadow_ = cast; }
    bool getCastShadow() const override { return castShadow_; }
    void setSelectionMask(uint32_t mask) override { selectionMask_ = mask; }
    uint32_t getSelectionMask() const override { return selectionMask_; }
    void setTangentMode(KeTangentMode mode) override { tangentMode_ = mode; }
    KeTangentMode getTangentMode() const override { return tangentMode_; }

    bool hasSecondTexCoords() const override;
    bool getBufferInfo(irr::u32 buffer, bool& tangents, bool& secondSet) const override;

    void setCubeMapBlend(irr::f32 factor) override { cubeMapBlend_ = factor; }
    irr::f32 getCubeMapBlend() const override { return cubeMapBlend_; }
    void setCubeMapBoxOn(bool on) override { cubeMapBoxOn_ = on; }
    bool getCubeMapBoxOn() const override { return cubeMapBoxOn_; }
    void setCubeMapBox(const irr::core::vector3df& position,
                       const irr::core::vector3df& scale) override;
    void getCubeMapBox(irr::core::vector3df& position, irr::core::vector3df& scale) const override;

private:
    irr::scene::IMesh* mesh() const;

    irr::scene::ISceneNode* node_;
    std::vector<SKeNodeExtMaterial> materials_;
    KeTangentMode tangentMode_ = KE_TANGENTS_AUTOMATIC;
    bool castShadow_ = false;
    uint32_t selectionMask_ = 0;
    irr::f32 cubeMapBlend_ = 0.0f;
    bool cubeMapBoxOn_ = false;
    irr::core::vector3df cubeMapBoxPosition_;
    irr::core::vector3df cubeMapBoxScale_{1.0f, 1.0f, 1.0f};
};

// The mesh a node shows, by its type (static, animated at its current
// frame); null for any other node.
irr::scene::IMesh* keNodeMesh(irr::scene::ISceneNode* node);
