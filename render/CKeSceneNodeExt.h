// The node extension's data: one record per node material, in material
// order, plus the node-wide options. Each record is also the pass-use record
// the node's material names, so a draw of the node finds its effect, pass,
// node and material index from the material alone. The node owns the
// extension (it is one of its animators), so the extension only points back
// at the node.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/CKeEffect.h"
#include "effects/IKeSurface.h"
#include "effects/SKePassUse.h"
#include "render/IKeSceneNodeExt.h"

#include <algorithm>
#include <vector>

struct SKeNodeExtMaterial : SKePassUse
{
    KeIrrPtr<CKeEffect> ownedEffect;
    KeIrrPtr<IKeSurface> surface;
    uint32_t secondSetFlags = 0;
    // The index the node material carries for this record; 0 until the
    // record is first attached.
    float attachedIndex = 0.0f;
};

class CKeSceneNodeExt final : public IKeSceneNodeExt
{
public:
    explicit CKeSceneNodeExt(irr::scene::ISceneNode* node);
    ~CKeSceneNodeExt() override;
    CKeSceneNodeExt(const CKeSceneNodeExt&) = delete;
    CKeSceneNodeExt& operator=(const CKeSceneNodeExt&) = delete;

    // Irrlicht copies a cloned node's materials after its animators, so a
    // material that no longer names its record is brought back in step here,
    // before the frame draws.
    void animateNode(irr::scene::ISceneNode* node, irr::u32 timeMs) override;
    // Irrlicht clones a node's animators with the node: the copy keeps the
    // surfaces, effects and options for the new node.
    irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode* node,
                                                irr::scene::ISceneManager* manager) override;
    // A new extension for another node with the same surfaces, effects,
    // techniques, passes and options, prepared; null when that fails.
    KeIrrPtr<CKeSceneNodeExt> clone(irr::scene::ISceneNode* node) const;

    irr::scene::ISceneNode* getNode() const override { return node_; }
    irr::u32 getMaterialCount() const override { return irr::u32(materials_.size()); }
    void setSurface(irr::u32 material, IKeSurface* surface) override;
    IKeSurface* getSurface(irr::u32 material) const override;
    bool setEffect(irr::u32 material, CKeEffect* effect, int technique, int pass) override;
    bool setTechniquePass(irr::u32 material, int technique, int pass) override;
    void clearEffect(irr::u32 material) override;
    CKeEffect* getEffect(irr::u32 material) const override;
    int getTechnique(irr::u32 material) const override;
    int getPass(irr::u32 material) const override;
    const SKeNodeExtMaterial* getMaterialRecord(irr::u32 material) const;

    void saveEffects(std::vector<SKeNodeExtSavedEffect>& list) const override;
    void restoreEffects(const std::vector<SKeNodeExtSavedEffect>& list) override;
    irr::u32 setTechniqueForLookup(int lookupIndex) override;

    void setCastShadow(bool cast) override { castShadow_ = cast; }
    bool getCastShadow() const override { return castShadow_; }
    void setSelectionMask(uint32_t mask) override { selectionMask_ = mask; }
    uint32_t getSelectionMask() const override { return selectionMask_; }
    void setTangentMode(KeTangentMode mode) override { tangentMode_ = mode; }
    KeTangentMode getTangentMode() const override { return tangentMode_; }

    bool needTangents() const override;
    bool hasSecondTexCoords() const override;
    bool getBufferInfo(irr::u32 buffer, bool& tangents, bool& secondSet) const override;
    void setSecondSetFlags(irr::u32 material, uint32_t flags) override;
    uint32_t getSecondSetFlags(irr::u32 material) const override;
    SKeSurfaceNodeFacts getSurfaceFacts(irr::u32 material) const override;
    bool prepare() override;

    void setCubeMap(irr::video::ITexture* cubeMap) override { cubeMap_ = cubeMap; }
    irr::video::ITexture* getCubeMap() const override { return cubeMap_; }
    void setCubeMap2(irr::video::ITexture* cubeMap) override { cubeMap2_ = cubeMap; }
    irr::video::ITexture* getCubeMap2() const override { return cubeMap2_; }
    void setCubeMapBlend(irr::f32 factor) override { cubeMapBlend_ = factor; }
    irr::f32 getCubeMapBlend() const override { return cubeMapBlend_; }
    void setCubeMapBoxOn(bool on) override { cubeMapBoxOn_ = on; }
    bool getCubeMapBoxOn() const override { return cubeMapBoxOn_; }
    void setCubeMapBox(const irr::core::vector3df& position,
                       const irr::core::vector3df& scale) override;
    void getCubeMapBox(irr::core::vector3df& position, irr::core::vector3df& scale) const override;

    void setPreviousWorld(const irr::core::matrix4& world) override { previousWorld_ = world; }
    const irr::core::matrix4& getPreviousWorld() const override { return previousWorld_; }

private:
    irr::scene::IMesh* mesh() const;
    // Brings the node's material in step with its record; false (and the
    // material untouched) when the record's pass cannot be had.
    bool refresh(irr::u32 material);
    bool buildTangentMesh();

    irr::scene::ISceneNode* node_;
    // Sized once: the node's materials name these records by address.
    std::vector<SKeNodeExtMaterial> materials_;
    KeTangentMode tangentMode_ = KE_TANGENTS_AUTOMATIC;
    bool castShadow_ = false;
    uint32_t selectionMask_ = 0;
    irr::video::ITexture* cubeMap_ = nullptr;
    irr::video::ITexture* cubeMap2_ = nullptr;
    irr::f32 cubeMapBlend_ = 0.0f;
    bool cubeMapBoxOn_ = false;
    irr::core::vector3df cubeMapBoxPosition_;
    irr::core::vector3df cubeMapBoxScale_{1.0f, 1.0f, 1.0f};
    irr::core::matrix4 previousWorld_;
};

// The mesh a node shows, by its type (static, animated at its current
// frame); null for any other node.
irr::scene::IMesh* keNodeMesh(irr::scene::ISceneNode* node);
