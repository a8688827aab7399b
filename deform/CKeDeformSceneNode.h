// The scene node of the engine's deforming meshes: it draws a mesh it does
// not own the shape of (a point cache, a morph mesh or a point cloud moves
// or makes the vertices), with its own copy of the buffers' materials so
// that node extensions and surfaces work on it as on Irrlicht's mesh nodes.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"

#include <vector>

class CKeDeformSceneNode : public irr::scene::IMeshSceneNode
{
public:
    CKeDeformSceneNode(irr::scene::ESCENE_NODE_TYPE type, irr::scene::IMesh* mesh,
                       irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager,
                       irr::s32 id);

    irr::scene::ESCENE_NODE_TYPE getType() const override { return type_; }
    void OnRegisterSceneNode() override;
    void render() override;
    const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override;
    irr::video::SMaterial& getMaterial(irr::u32 i) override;
    irr::u32 getMaterialCount() const override { return irr::u32(materials_.size()); }

    void setMesh(irr::scene::IMesh* mesh) override;
    irr::scene::IMesh* getMesh() override { return mesh_.get(); }
    irr::scene::IShadowVolumeSceneNode* addShadowVolumeSceneNode(const irr::scene::IMesh*, irr::s32,
                                                                 bool, irr::f32) override
    {
        return nullptr;
    }
    void setReadOnlyMaterials(bool) override {}
    bool isReadOnlyMaterials() const override { return false; }

protected:
    // How one buffer is drawn; triangles unless a kind says otherwise.
    virtual void drawBuffer(irr::video::IVideoDriver& driver, irr::scene::IMeshBuffer& buffer);
    // Copies what every kind shares (materials, animators) into a clone.
    void cloneInto(CKeDeformSceneNode& copy, irr::scene::ISceneManager* manager);

private:
    irr::scene::ESCENE_NODE_TYPE type_;
    KeIrrPtr<irr::scene::IMesh> mesh_;
    std::vector<irr::video::SMaterial> materials_;
    irr::core::aabbox3d<irr::f32> emptyBox_;
};

// The node types of the deforming meshes.
constexpr irr::scene::ESCENE_NODE_TYPE KE_NODE_MDD_MESH =
    irr::scene::ESCENE_NODE_TYPE(MAKE_IRR_ID('m', 'd', 'd', 'm'));
constexpr irr::scene::ESCENE_NODE_TYPE KE_NODE_MORPH_MESH =
    irr::scene::ESCENE_NODE_TYPE(MAKE_IRR_ID('m', 'o', 'r', 'p'));
