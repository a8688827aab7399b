/*
 * Uploads values taken from the node being drawn, some of them combined with the active camera.
 * getBindFunction maps an exact semantic to a send function, and onSetMaterial records the node
 * that those functions read back through node(). They dereference it unchecked, so an upload
 * relies on an onSetMaterial that returned true. The values are read from the scene when the
 * upload runs, not when the material is set.
 */
#include "render/CKeEffectBindNode.h"

#include "core/KeLog.h"
#include "effects/SKePassUse.h"
#include "render/KeBindSupport.h"

using namespace irr;

namespace
{

using Bind = CKeEffectBindNode;

void sendVector(video::IMaterialRendererServices* services, const SKeFxConstBind& constant,
                const core::vector3df& v)
{
    const float values[16] = {v.X, v.Y, v.Z, 0.0f};
    keFxSetFloats(services, constant, values, 3);
}

void sendOne(video::IMaterialRendererServices* services, const SKeFxConstBind& constant, float v)
{
    const float values[16] = {v, 0, 0, 0};
    keFxSetFloats(services, constant, values, 1);
}

void sendPosition(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                  const SKeFxConstBind& constant, const int*)
{
    sendVector(services, constant, static_cast<Bind&>(bind).node()->getPosition());
}

void sendRotation(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                  const SKeFxConstBind& constant, const int*)
{
    sendVector(services, constant, static_cast<Bind&>(bind).node()->getRotation());
}

void sendScale(IKeEffectBind& bind, video::IMaterialRendererServices* services,
               const SKeFxConstBind& constant, const int*)
{
    sendVector(services, constant, static_cast<Bind&>(bind).node()->getScale());
}

f32 nearValue(const Bind& bind)
{
    const scene::ICameraSceneNode* camera = bind.camera();
    return camera ? camera->getNearValue() : 0.0f;
}

void sendBoundingRadius(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                        const SKeFxConstBind& constant, const int*)
{
    const auto& self = static_cast<Bind&>(bind);
    const core::aabbox3df& box = self.node()->getBoundingBox();
    // Half the box diagonal plus the distance of its centre from the origin reaches past the
    // farthest corner. A box from (2,-2,-2) to (4,2,2) has diagonal 6 and centre distance 3, so a
    // near value of 0.5 gives 3 + 3 + 0.5 = 6.5.
    const f32 radius =
        box.getExtent().getLength() * 0.5f + box.getCenter().getLength() + nearValue(self);
    sendOne(services, constant, radius);
}

void sendIsCameraInside(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                        const SKeFxConstBind& constant, const int*)
{
    const auto& self = static_cast<Bind&>(bind);
    const scene::ICameraSceneNode* camera = self.camera();
    bool inside = false;
    // Without an active camera the answer stays 0, meaning outside.
    if (camera)
    {
        core::aabbox3df box = self.node()->getTransformedBoundingBox();
        const f32 grow = camera->getNearValue();
        // The box grows by the near distance on each side, because the near plane can already cut
        // the node while the camera position is still just outside. With a near value of 0.5, a
        // camera 0.3 in front of a face counts as inside.
        box.MinEdge -= core::vector3df(grow, grow, grow);
        box.MaxEdge += core::vector3df(grow, grow, grow);
        inside = box.isPointInside(camera->getAbsolutePosition());
    }
    sendOne(services, constant, inside ? 1.0f : 0.0f);
}

void sendNodeIndex(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                   const SKeFxConstBind& constant, const int*)
{
    const scene::ISceneNode* node = static_cast<Bind&>(bind).node();
    int index = 0;
    int before = 0;
    const scene::ISceneNode* parent = node->getParent();
    // Only a direct child of a parentless node is numbered; a node deeper in the tree sends 0, the
    // same value as the first object.
    if (parent && !parent->getParent())
        for (const scene::ISceneNode* child : parent->getChildren())
        {
            if (child == node)
            {
                index = before;
                break;
            }
            // Children that are not object nodes take no number, so the index follows the
            // numbering CKeEffectBindObject uses. A node preceded by two object nodes and one
            // other child gets 2.
            if (keIsObjectNode(child))
                ++before;
        }
    sendOne(services, constant, float(index));
}

} // namespace

CKeEffectBindNode::CKeEffectBindNode(std::shared_ptr<const SKeBindSources> sources)
    : sources_(std::move(sources))
{
}

scene::ICameraSceneNode* CKeEffectBindNode::camera() const
{
    // Looked up on each call, so a change of active camera takes effect at the next upload.
    return sources_->device ? sources_->device->getSceneManager()->getActiveCamera() : nullptr;
}

bool CKeEffectBindNode::onSetMaterial(const video::SMaterial&, const SKePassUse& passUse, int)
{
    node_ = passUse.node;
    if (!node_)
    {
        keLogError("CKeEffectBindNode::onSetMaterial : Missing matExt->Node");
        return false;
    }
    return true;
}

KeFxBindFunction CKeEffectBindNode::getBindFunction(const SKeFxConstBind& constant, int*)
{
    const std::string& s = constant.semantic;
    if (s == "Position")
        return &sendPosition;
    if (s == "Rotation")
        return &sendRotation;
    if (s == "Scale")
        return &sendScale;
    if (s == "BoundingRadius")
        return &sendBoundingRadius;
    if (s == "IsCameraInside")
        return &sendIsCameraInside;
    if (s == "NodeIndex")
        return &sendNodeIndex;
    return nullptr;
}
