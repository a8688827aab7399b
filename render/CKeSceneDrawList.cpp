/*
 * Sorts a scene's nodes into lists by render pass, ready for renderers to copy out. A collection
 * resets the driver, animates the nodes, takes the camera position, lets the nodes register under
 * a private root and sorts the result. That order matters: distances are measured during
 * registration, so transforms and camera position must be current by then. The lists hold plain
 * node pointers, so they must not be used once a listed node is deleted. The visible-node and
 * shadow-caster queries walk the real scene instead and need no collection.
 */
#include "render/CKeSceneDrawList.h"

#include "render/IKeSceneNodeExt.h"

#include <algorithm>

using namespace irr;

namespace
{
// The root of the draw list's own scene: registration reaches the draw list
// through it. It draws nothing itself.
class CKeDrawListRoot final : public scene::ISceneNode
{
public:
    // Without a parent the root stays outside the real scene. Its manager is the draw list, and
    // Irrlicht's addChild passes a parent's manager on to the child's whole subtree, which is what
    // redirects the register calls.
    explicit CKeDrawListRoot(scene::ISceneManager* manager) : ISceneNode(nullptr, manager, -1) {}
    void render() override {}
    const core::aabbox3df& getBoundingBox() const override { return box_; }

private:
    core::aabbox3df box_{0, 0, 0, 0, 0, 0};
};

// Irrlicht's own transparent types; alpha-channel-reference (14) draws solid.
bool isTransparentType(video::E_MATERIAL_TYPE type)
{
    return type == video::EMT_TRANSPARENT_ADD_COLOR ||
           type == video::EMT_TRANSPARENT_ALPHA_CHANNEL ||
           type == video::EMT_TRANSPARENT_VERTEX_ALPHA ||
           type == video::EMT_TRANSPARENT_REFLECTION_2_LAYER;
}

// Heap sorts, as the renderers were tuned against: equal keys keep no order.
template <class Entry, class Less> void heapSort(std::vector<Entry>& list, Less less)
{
    // sort_heap needs the heap that make_heap builds, with the same comparison. The result is
    // ascending in terms of `less`, so a "greater" comparison gives a descending list.
    std::make_heap(list.begin(), list.end(), less);
    std::sort_heap(list.begin(), list.end(), less);
}

void copyNodes(const std::vector<scene::ISceneNode*>& from, IKeSceneDrawList::NodeArray& out)
{
    out.set_used(0);
    for (scene::ISceneNode* node : from)
        out.push_back(node);
}

template <class Entry>
void copyEntryNodes(const std::vector<Entry>& from, IKeSceneDrawList::NodeArray& out)
{
    out.set_used(0);
    for (const Entry& entry : from)
        out.push_back(entry.node);
}

bool isLightOrCamera(const scene::ISceneNode* node)
{
    return node->getType() == scene::ESNT_LIGHT || node->getType() == scene::ESNT_CAMERA;
}

// Below the top level, lights and cameras are skipped with their subtrees.
template <class Keep>
void walkVisible(scene::ISceneNode* node, bool topLevel, IKeSceneDrawList::NodeArray& out,
                 Keep keep)
{
    // An invisible node hides its whole subtree. A node that `keep` refuses is merely left out
    // itself: its children are still walked, as are those of a top-level light or camera.
    if (!node->isVisible())
        return;
    if (isLightOrCamera(node))
    {
        if (!topLevel)
            return;
    }
    else if (keep(node))
        out.push_back(node);
    for (scene::ISceneNode* child : node->getChildren())
        walkVisible(child, false, out, keep);
}

template <class Keep>
void walkScene(IrrlichtDevice* device, IKeSceneDrawList::NodeArray& out, Keep keep)
{
    out.set_used(0);
    scene::ISceneNode* root = device->getSceneManager()->getRootSceneNode();
    for (scene::ISceneNode* child : root->getChildren())
        walkVisible(child, true, out, keep);
}

bool castsShadow(const scene::ISceneNode* node)
{
    // A node without an extension casts no shadow.
    const IKeSceneNodeExt* ext = keFindNodeExt(node);
    return ext && ext->getCastShadow();
}
} // namespace

CKeSceneDrawList::CKeSceneDrawList(IrrlichtDevice* device)
    : device_(device), driver_(device->getVideoDriver()),
      root_(KeIrrPtr<scene::ISceneNode>::adopt(new CKeDrawListRoot(this)))
{
}

CKeSceneDrawList::~CKeSceneDrawList() = default;

void CKeSceneDrawList::collect()
{
    // The reset comes before the camera is rendered, because it sets view and projection to
    // identity and would wipe out the camera's matrices.
    resetDriverState();
    animateTopLevelNodes();
    takeCameraPosition();

    scene::ISceneNode* realRoot = device_->getSceneManager()->getRootSceneNode();
    // The children are copied first, since addChild takes a node away from its old parent and so
    // changes the list being read. The shared references keep the nodes alive during the move.
    topLevel_.clear();
    for (scene::ISceneNode* child : realRoot->getChildren())
        topLevel_.push_back(KeIrrPtr<scene::ISceneNode>::share(child));
    for (const auto& node : topLevel_)
        root_->addChild(node.get());

    emptyLists();
    root_->OnRegisterSceneNode();

    // Adding the nodes back in the copied order restores both their parent and their scene
    // manager. Until this is done the real root lacks these children, so the walking queries would
    // miss them.
    for (const auto& node : topLevel_)
        realRoot->addChild(node.get());
    // The copy only lives through one collection: nodes deleted before the
    // next one must not be kept alive (or touched) by the draw list.
    topLevel_.clear();
    sortLists();
}

void CKeSceneDrawList::resetDriverState()
{
    if (!driver_)
        return;
    driver_->setMaterial(video::SMaterial());
    driver_->setTransform(video::ETS_PROJECTION, core::IdentityMatrix);
    driver_->setTransform(video::ETS_VIEW, core::IdentityMatrix);
    driver_->setTransform(video::ETS_WORLD, core::IdentityMatrix);
    for (s32 layer = video::MATERIAL_MAX_TEXTURES - 1; layer >= 0; --layer)
        driver_->setTransform(video::E_TRANSFORMATION_STATE(video::ETS_TEXTURE_0 + layer),
                              core::IdentityMatrix);
    io::IAttributes* parameters = device_->getSceneManager()->getParameters();
    driver_->setAllowZWriteOnTransparent(
        parameters && parameters->getAttributeAsBool(scene::ALLOW_ZWRITE_ON_TRANSPARENT));
}

// Animates the nodes that are top-level now: a list kept from the previous
// collection may name nodes deleted since.
void CKeSceneDrawList::animateTopLevelNodes()
{
    const u32 now = device_->getTimer()->getTime();
    // An animator may remove nodes while it runs. The loop therefore goes over its own counted
    // copy, not over the root's live child list.
    std::vector<KeIrrPtr<scene::ISceneNode>> nodes;
    for (scene::ISceneNode* child : device_->getSceneManager()->getRootSceneNode()->getChildren())
        nodes.push_back(KeIrrPtr<scene::ISceneNode>::share(child));
    for (const auto& node : nodes)
        node->OnAnimate(now);
}

void CKeSceneDrawList::takeCameraPosition()
{
    // Without an active camera, distances are measured from the origin and the driver keeps the
    // identity matrices.
    cameraPosition_ = core::vector3df(0, 0, 0);
    scene::ICameraSceneNode* camera = device_->getSceneManager()->getActiveCamera();
    if (!camera)
        return;
    // Rendering a camera draws nothing; it sets the driver's view and projection transforms.
    camera->render();
    cameraPosition_ = camera->getAbsolutePosition();
}

void CKeSceneDrawList::emptyLists()
{
    cameras_.clear();
    lights_.clear();
    shadows_.clear();
    skyBoxes_.clear();
    solid_.clear();
    transparent_.clear();
    transparentEffects_.clear();
}

void CKeSceneDrawList::clear()
{
    // Emptying keeps the vectors' capacity for the next collection; the shrink requests that
    // follow ask for that memory back too.
    emptyLists();
    cameras_.shrink_to_fit();
    lights_.shrink_to_fit();
    shadows_.shrink_to_fit();
    skyBoxes_.shrink_to_fit();
    solid_.shrink_to_fit();
    transparent_.shrink_to_fit();
    transparentEffects_.shrink_to_fit();
}

void CKeSceneDrawList::sortLists()
{
    // Ordering by texture address puts nodes with the same first texture side by side. std::less
    // gives a total order even for unrelated pointers, which a plain < does not promise.
    heapSort(solid_, [](const SolidEntry& a, const SolidEntry& b)
             { return std::less<const void*>()(a.textureKey, b.textureKey); });
    const auto farthestFirst = [](const DistanceEntry& a, const DistanceEntry& b)
    { return a.distance > b.distance; };
    // Squared distances 4, 25 and 9 come out as 25, 9, 4, so that farther transparent nodes can be
    // drawn before nearer ones.
    heapSort(transparent_, farthestFirst);
    heapSort(transparentEffects_, farthestFirst);

    // Nearest light first, a large light counting as nearer.
    std::vector<DistanceEntry> keyed;
    keyed.reserve(lights_.size());
    for (scene::ISceneNode* light : lights_)
    {
        // Half the squared box diagonal is taken off the squared distance. A light 10 units away
        // with a 10x10x10 box gets 100 - 150 = -50 and goes before a light 2 units away with an
        // empty box, whose key is 4. Negative keys do no harm, as the value serves for ordering
        // alone.
        const f32 extent = light->getBoundingBox().getExtent().getLengthSQ();
        keyed.push_back({light, squaredDistance(light) - extent * 0.5f});
    }
    heapSort(keyed, [](const DistanceEntry& a, const DistanceEntry& b)
             { return a.distance < b.distance; });
    for (size_t i = 0; i < keyed.size(); ++i)
        lights_[i] = keyed[i].node;
}

f32 CKeSceneDrawList::squaredDistance(const scene::ISceneNode* node) const
{
    return node->getAbsoluteTransformation().getTranslation().getDistanceFromSQ(cameraPosition_);
}

bool CKeSceneDrawList::hasTransparentMaterial(scene::ISceneNode* node) const
{
    for (u32 i = 0; i < node->getMaterialCount(); ++i)
    {
        // One transparent material is enough to make the whole node transparent. The renderer's
        // answer covers custom material types; the fixed type list still works when there is no
        // driver or no renderer for the type.
        const video::E_MATERIAL_TYPE type = node->getMaterial(i).MaterialType;
        video::IMaterialRenderer* renderer = driver_ ? driver_->getMaterialRenderer(type) : nullptr;
        if ((renderer && renderer->isTransparent()) || isTransparentType(type))
            return true;
    }
    return false;
}

void CKeSceneDrawList::addSolid(scene::ISceneNode* node)
{
    const void* key = nullptr;
    // The first texture of the first material stands for the whole node. Nodes without a material
    // keep the null key and are grouped together.
    if (node->getMaterialCount() > 0)
        key = node->getMaterial(0).getTexture(0);
    solid_.push_back({node, key});
}

void CKeSceneDrawList::addByDistance(std::vector<DistanceEntry>& list, scene::ISceneNode* node)
{
    list.push_back({node, squaredDistance(node)});
}

u32 CKeSceneDrawList::registerNodeForRendering(scene::ISceneNode* node,
                                               scene::E_SCENE_NODE_RENDER_PASS pass)
{
    if (!node)
        return 0;
    // These four passes are decided before the culling test, so a node registered for them is
    // listed even if isCulled were to refuse it. The result is 1 for a listed node and 0 for one
    // that was not taken.
    switch (pass)
    {
    case scene::ESNRP_CAMERA:
        // A camera that registers twice is listed once; the other lists take a node as often as it
        // registers.
        if (std::find(cameras_.begin(), cameras_.end(), node) == cameras_.end())
            cameras_.push_back(node);
        return 1;
    case scene::ESNRP_LIGHT:
        lights_.push_back(node);
        return 1;
    case scene::ESNRP_SKY_BOX:
        skyBoxes_.push_back(node);
        return 1;
    case scene::ESNRP_SHADOW:
        shadows_.push_back(node);
        return 1;
    default:
        break;
    }
    if (isCulled(node))
        return 0;
    switch (pass)
    {
    case scene::ESNRP_SOLID:
        addSolid(node);
        return 1;
    case scene::ESNRP_TRANSPARENT:
        addByDistance(transparent_, node);
        return 1;
    case scene::ESNRP_TRANSPARENT_EFFECT:
        addByDistance(transparentEffects_, node);
        return 1;
    // The node goes into exactly one list here, whatever mix of materials it has.
    case scene::ESNRP_AUTOMATIC:
        if (hasTransparentMaterial(node))
            addByDistance(transparent_, node);
        else
            addSolid(node);
        return 1;
    default:
        return 0;
    }
}

// The draw list has no camera of its own: culling is the renderers' business.
bool CKeSceneDrawList::isCulled(const scene::ISceneNode*) const
{
    return false;
}

void CKeSceneDrawList::getLights(NodeArray& out)
{
    // The copy has the sorted order once collect() has finished. The caller's array is emptied
    // first, so nothing from an earlier query remains in it.
    copyNodes(lights_, out);
}
void CKeSceneDrawList::getSolidNodes(NodeArray& out)
{
    copyEntryNodes(solid_, out);
}
void CKeSceneDrawList::getTransparentNodes(NodeArray& out)
{
    copyEntryNodes(transparent_, out);
}
void CKeSceneDrawList::getTransparentEffectNodes(NodeArray& out)
{
    copyEntryNodes(transparentEffects_, out);
}
void CKeSceneDrawList::getCameras(NodeArray& out) const
{
    copyNodes(cameras_, out);
}
void CKeSceneDrawList::getShadows(NodeArray& out) const
{
    copyNodes(shadows_, out);
}
void CKeSceneDrawList::getSkyBoxes(NodeArray& out) const
{
    copyNodes(skyBoxes_, out);
}

void CKeSceneDrawList::getVisibleNodes(NodeArray& out)
{
    walkScene(device_, out, [](scene::ISceneNode*) { return true; });
}

void CKeSceneDrawList::getShadowCasters(NodeArray& out)
{
    walkScene(device_, out, castsShadow);
}

void CKeSceneDrawList::filterShadowCasters(NodeArray& out, const NodeArray& nodes)
{
    // `out` is emptied before `nodes` is read, so the two must be different arrays.
    out.set_used(0);
    for (u32 i = 0; i < nodes.size(); ++i)
        if (castsShadow(nodes[i]))
            out.push_back(nodes[i]);
}
