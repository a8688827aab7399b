/*
 * Keeps a scene node's materials in step with per-material records of effect, technique, pass and
 * surface. Setters change a record and then go through refresh, which writes the record's pass,
 * index and textures into the node material. The index in MaterialTypeParam2 ties the two
 * together: refresh has it attached once per record, animateNode compares it to notice a material
 * that was overwritten, and the destructor detaches it. For static mesh nodes, prepare may first
 * swap in a mesh with tangents, which resets the node's materials, so it refreshes them all
 * afterwards.
 */
#include "render/CKeSceneNodeExt.h"

#include "core/KeLog.h"

using namespace irr;

// Walks the node's animator list and returns the first one with the extension's type id. The cast
// relies on that id alone. No reference is taken, so the result lives only as long as the node
// keeps the animator.
IKeSceneNodeExt* keFindNodeExt(const scene::ISceneNode* node)
{
    if (!node)
        return nullptr;
    for (scene::ISceneNodeAnimator* animator : node->getAnimators())
        if (animator->getType() == scene::ESCENE_NODE_ANIMATOR_TYPE(KE_NODE_EXT_ANIMATOR_TYPE))
            return static_cast<IKeSceneNodeExt*>(animator);
    return nullptr;
}

scene::IMesh* keNodeMesh(scene::ISceneNode* node)
{
    if (!node)
        return nullptr;
    switch (u32(node->getType()))
    {
    case scene::ESNT_MESH:
    // The engine's point-cache and morph nodes are mesh nodes of their own
    // types.
    case MAKE_IRR_ID('m', 'd', 'd', 'm'):
    case MAKE_IRR_ID('m', 'o', 'r', 'p'):
        return static_cast<scene::IMeshSceneNode*>(node)->getMesh();
    case scene::ESNT_ANIMATED_MESH:
    {
        auto* animated = static_cast<scene::IAnimatedMeshSceneNode*>(node);
        scene::IAnimatedMesh* mesh = animated->getMesh();
        // The fractional frame number is cut to a whole one, so frame 12.7 yields the mesh of
        // frame 12.
        return mesh ? mesh->getMesh(s32(animated->getFrameNr())) : nullptr;
    }
    default:
        return nullptr;
    }
}

namespace
{

bool effectWantsTangents(const CKeEffect& effect, int technique)
{
    const std::vector<CKeEffectDef::STechnique>& techniques = effect.definition().techniques;
    // The negative test has to come first: cast to size_t, a technique of -1 would become a huge
    // index.
    if (technique < 0 || size_t(technique) >= techniques.size())
        return false;
    const std::string* value =
        keFindFxAnnotation(techniques[size_t(technique)].annotations, "tangents");
    // The match is exact, so an annotation of "True" or "1" does not ask for tangents.
    return value && *value == "true";
}

} // namespace

// Gives each node material a blank record and leaves the node's materials alone; they change only
// once a setter or prepare runs refresh. A null node gives no records, and every index check then
// fails.
CKeSceneNodeExt::CKeSceneNodeExt(scene::ISceneNode* node) : node_(node)
{
    const u32 count = node ? node->getMaterialCount() : 0;
    materials_.resize(count);
    for (u32 i = 0; i < count; ++i)
    {
        materials_[i].node = node;
        materials_[i].materialIndex = int(i);
    }
}

// The node's materials are usually gone by now (a node drops its animators
// last), so the records are released by the indices they were given.
CKeSceneNodeExt::~CKeSceneNodeExt()
{
    for (const SKeNodeExtMaterial& record : materials_)
        if (record.attachedIndex != 0.0f)
        {
            video::SMaterial naming;
            naming.MaterialTypeParam2 = record.attachedIndex;
            keDetachPassUse(naming);
        }
}

// Copies record by record up to the smaller material count: from three materials to a node with
// two, the third is left out. The attachedIndex is deliberately not among the copied fields,
// because the copy's records live at other addresses and need indices of their own; with a shared
// index, destroying one extension would detach the other's record.
KeIrrPtr<CKeSceneNodeExt> CKeSceneNodeExt::clone(scene::ISceneNode* node) const
{
    auto copy = KeIrrPtr<CKeSceneNodeExt>::adopt(new CKeSceneNodeExt(node));
    const u32 shared = std::min(copy->getMaterialCount(), getMaterialCount());
    for (u32 i = 0; i < shared; ++i)
    {
        SKeNodeExtMaterial& to = copy->materials_[i];
        const SKeNodeExtMaterial& from = materials_[i];
        to.surface = from.surface;
        to.ownedEffect = from.ownedEffect;
        to.effect = from.effect;
        to.technique = from.technique;
        to.pass = from.pass;
        to.secondSetFlags = from.secondSetFlags;
    }
    copy->tangentMode_ = tangentMode_;
    copy->castShadow_ = castShadow_;
    copy->selectionMask_ = selectionMask_;
    copy->cubeMap_ = cubeMap_;
    copy->cubeMap2_ = cubeMap2_;
    copy->cubeMapBlend_ = cubeMapBlend_;
    copy->cubeMapBoxOn_ = cubeMapBoxOn_;
    copy->cubeMapBoxPosition_ = cubeMapBoxPosition_;
    copy->cubeMapBoxScale_ = cubeMapBoxScale_;
    // Only a failed tangent mesh makes prepare return false here; the local pointer then drops the
    // half-built copy.
    if (!copy->prepare())
        return {};
    return copy;
}

void CKeSceneNodeExt::animateNode(scene::ISceneNode* node, u32)
{
    if (node != node_ || !node_)
        return;
    // The node's material count can change after the records were made, so only indices present on
    // both sides are compared.
    const u32 count = std::min(u32(materials_.size()), node_->getMaterialCount());
    for (u32 i = 0; i < count; ++i)
        if (node_->getMaterial(i).MaterialTypeParam2 != materials_[i].attachedIndex)
            refresh(i);
}

scene::ISceneNodeAnimator* CKeSceneNodeExt::createClone(scene::ISceneNode* node,
                                                        scene::ISceneManager*)
{
    KeIrrPtr<CKeSceneNodeExt> copy = clone(node);
    if (!copy)
        return nullptr;
    // Irrlicht's createClone hands its caller a reference it must drop.
    copy->grab();
    // The local pointer drops its own reference on return. With the grab above, the count goes
    // from two to one and the caller gets a live object; without it, the object would be deleted
    // here.
    return copy.get();
}

void CKeSceneNodeExt::setSurface(u32 material, IKeSurface* surface)
{
    if (material >= materials_.size())
        return;
    materials_[material].surface = KeIrrPtr<IKeSurface>::share(surface);
    refresh(material);
}

IKeSurface* CKeSceneNodeExt::getSurface(u32 material) const
{
    return material < materials_.size() ? materials_[material].surface.get() : nullptr;
}

// A null effect means clearing the material and counts as success. The pass is checked before the
// record is touched, so an unknown technique or pass leaves the previous effect in place.
bool CKeSceneNodeExt::setEffect(u32 material, CKeEffect* effect, int technique, int pass)
{
    if (material >= materials_.size())
        return false;
    if (!effect)
    {
        clearEffect(material);
        return true;
    }
    if (!effect->getPass(technique, pass))
    {
        keLog(KE_LOG_ERROR,
              "CKeSceneNodeExt::setEffect : the effect %s has no technique %d pass %d",
              effect->name().c_str(), technique, pass);
        return false;
    }
    SKeNodeExtMaterial& record = materials_[material];
    // The record holds the effect twice: ownedEffect keeps it alive, and the plain pointer is the
    // one the rest of the class reads. Both must change together, or the plain one could outlive
    // its effect.
    record.ownedEffect = KeIrrPtr<CKeEffect>::share(effect);
    record.effect = effect;
    record.technique = technique;
    record.pass = pass;
    return refresh(material);
}

bool CKeSceneNodeExt::setTechniquePass(u32 material, int technique, int pass)
{
    if (material >= materials_.size())
        return false;
    SKeNodeExtMaterial& record = materials_[material];
    // A material without an effect fails here as well, since there is nothing to choose a
    // technique from.
    if (!record.effect || !record.effect->getPass(technique, pass))
    {
        keLog(KE_LOG_ERROR,
              "CKeSceneNodeExt::setTechniquePass : material %u has no technique %d pass %d",
              material, technique, pass);
        return false;
    }
    record.technique = technique;
    record.pass = pass;
    return refresh(material);
}

void CKeSceneNodeExt::clearEffect(u32 material)
{
    if (material >= materials_.size())
        return;
    SKeNodeExtMaterial& record = materials_[material];
    record.ownedEffect.reset();
    record.effect = nullptr;
    record.technique = 0;
    record.pass = 0;
    // refresh writes no material type when the record has no effect, so the old shader type has to
    // be reset here first. The zeroed MaterialTypeParam2 does not last: refresh puts the record's
    // index back, and the record stays attached.
    if (node_ && material < node_->getMaterialCount())
    {
        video::SMaterial& nodeMaterial = node_->getMaterial(material);
        nodeMaterial.MaterialType = video::EMT_SOLID;
        nodeMaterial.MaterialTypeParam = 0.0f;
        nodeMaterial.MaterialTypeParam2 = 0.0f;
    }
    refresh(material);
}

CKeEffect* CKeSceneNodeExt::getEffect(u32 material) const
{
    return material < materials_.size() ? materials_[material].effect : nullptr;
}

int CKeSceneNodeExt::getTechnique(u32 material) const
{
    return material < materials_.size() ? materials_[material].technique : 0;
}

int CKeSceneNodeExt::getPass(u32 material) const
{
    return material < materials_.size() ? materials_[material].pass : 0;
}

const SKeNodeExtMaterial* CKeSceneNodeExt::getMaterialRecord(u32 material) const
{
    return material < materials_.size() ? &materials_[material] : nullptr;
}

// Writes one entry per material, including those without an effect, because restoreEffects matches
// entries to materials by position. The held reference keeps an effect alive while the list
// exists, even if the material is given another one meanwhile.
void CKeSceneNodeExt::saveEffects(std::vector<SKeNodeExtSavedEffect>& list) const
{
    list.clear();
    list.reserve(materials_.size());
    for (const SKeNodeExtMaterial& record : materials_)
    {
        SKeNodeExtSavedEffect saved;
        saved.effect = record.effect;
        saved.held = KeIrrPtr<IReferenceCounted>::share(record.effect);
        saved.technique = record.technique;
        saved.pass = record.pass;
        list.push_back(std::move(saved));
    }
}

void CKeSceneNodeExt::restoreEffects(const std::vector<SKeNodeExtSavedEffect>& list)
{
    const size_t count = std::min(list.size(), materials_.size());
    for (size_t i = 0; i < count; ++i)
    {
        const SKeNodeExtSavedEffect& saved = list[i];
        const SKeNodeExtMaterial& record = materials_[i];
        // A different effect, null included, goes through setEffect, which clears the material for
        // null. The same effect with another technique or pass needs only the switch, and an
        // unchanged material is not refreshed at all.
        if (saved.effect != record.effect)
            setEffect(u32(i), saved.effect, saved.technique, saved.pass);
        else if (saved.effect && (saved.technique != record.technique || saved.pass != record.pass))
            setTechniquePass(u32(i), saved.technique, saved.pass);
    }
}

// Materials with no effect, or whose effect answers with a negative technique, keep what they
// have. With three materials answering 2, -1 and no effect, only the first is switched, to
// technique 2 pass 0, and the result is 1.
u32 CKeSceneNodeExt::setTechniqueForLookup(int lookupIndex)
{
    u32 switched = 0;
    for (u32 i = 0; i < materials_.size(); ++i)
    {
        CKeEffect* effect = materials_[i].effect;
        const int technique = effect ? effect->getTechniqueForLookup(lookupIndex) : -1;
        if (technique >= 0 && setTechniquePass(i, technique, 0))
            ++switched;
    }
    return switched;
}

bool CKeSceneNodeExt::refresh(u32 material)
{
    if (!node_ || material >= materials_.size() || material >= node_->getMaterialCount())
        return false;
    SKeNodeExtMaterial& record = materials_[material];
    video::SMaterial& nodeMaterial = node_->getMaterial(material);
    if (record.effect &&
        !record.effect->getPassMaterial(record.technique, record.pass, nodeMaterial, false))
        return false;
    // The index is settled after getPassMaterial has filled in the material, so the pass cannot
    // leave another value in its place. On first use the attach call supplies the index and the
    // record remembers it; if attaching fails it stays 0, and a later refresh tries again.
    if (record.attachedIndex == 0.0f)
    {
        if (keAttachPassUse(nodeMaterial, &record))
            record.attachedIndex = nodeMaterial.MaterialTypeParam2;
    }
    else
        nodeMaterial.MaterialTypeParam2 = record.attachedIndex;
    // Surface textures go on after the pass material, so that filling in the pass does not replace
    // them.
    if (record.effect && record.surface)
    {
        record.surface->setEffectTextureOnMaterial(*record.effect, record.technique, record.pass,
                                                   nodeMaterial);
        record.surface->getBaseTexture(nodeMaterial.TextureLayer[0]);
    }
    return true;
}

scene::IMesh* CKeSceneNodeExt::mesh() const
{
    return keNodeMesh(node_);
}

bool CKeSceneNodeExt::getBufferInfo(u32 buffer, bool& tangents, bool& secondSet) const
{
    // Both outputs are cleared before anything can fail, because getSurfaceFacts ignores the
    // return value and relies on false for a missing buffer.
    tangents = false;
    secondSet = false;
    scene::IMesh* nodeMesh = mesh();
    if (!nodeMesh || buffer >= nodeMesh->getMeshBufferCount())
        return false;
    const video::E_VERTEX_TYPE type = nodeMesh->getMeshBuffer(buffer)->getVertexType();
    tangents = type == video::EVT_TANGENTS;
    secondSet = type == video::EVT_2TCOORDS;
    return true;
}

bool CKeSceneNodeExt::hasSecondTexCoords() const
{
    scene::IMesh* nodeMesh = mesh();
    if (!nodeMesh)
        return false;
    for (u32 i = 0; i < nodeMesh->getMeshBufferCount(); ++i)
        if (nodeMesh->getMeshBuffer(i)->getVertexType() == video::EVT_2TCOORDS)
            return true;
    return false;
}

void CKeSceneNodeExt::setSecondSetFlags(u32 material, uint32_t flags)
{
    if (material < materials_.size())
        materials_[material].secondSetFlags = flags;
}

uint32_t CKeSceneNodeExt::getSecondSetFlags(u32 material) const
{
    return material < materials_.size() ? materials_[material].secondSetFlags : 0;
}

// Tangents are judged for the one buffer with this material's index, but the second coordinate set
// for the whole mesh. If buffer 0 has tangents and buffer 1 has two sets, the facts for material 0
// report both.
SKeSurfaceNodeFacts CKeSceneNodeExt::getSurfaceFacts(u32 material) const
{
    SKeSurfaceNodeFacts facts;
    bool secondSet = false;
    getBufferInfo(material, facts.meshHasTangents, secondSet);
    facts.meshHasSecondSet = hasSecondTexCoords();
    facts.secondSetFlags = getSecondSetFlags(material);
    facts.cubeMap = cubeMap_;
    facts.cubeMapHasBox = cubeMap_ && cubeMapBoxOn_;
    return facts;
}

// A static mesh node shows buffer k with material k.
bool CKeSceneNodeExt::needTangents() const
{
    if (!node_ || node_->getType() != scene::ESNT_MESH)
        return false;
    if (tangentMode_ == KE_TANGENTS_NEVER)
        return false;
    if (tangentMode_ == KE_TANGENTS_ALWAYS)
        return true;
    scene::IMesh* nodeMesh = mesh();
    if (!nodeMesh)
        return false;
    for (u32 k = 0; k < nodeMesh->getMeshBufferCount(); ++k)
    {
        // With two materials and four buffers, buffer 2 gets this warning and buffer 3 the one
        // below. Both are skipped, since there is no record to read for them.
        if (k == materials_.size())
        {
            keLog(KE_LOG_WARN,
                  "CKeSceneNodeExt::needTangents : Warning, the mesh buffer %d is not pointing "
                  "to any material of the node",
                  int(k));
            continue;
        }
        if (k > materials_.size())
        {
            keLog(KE_LOG_WARN,
                  "CKeSceneNodeExt::needTangents : Warning, the mesh buffer %d use a material "
                  "index out of bound",
                  int(k));
            continue;
        }
        const SKeNodeExtMaterial& record = materials_[k];
        if ((record.surface && record.surface->needsTangents()) ||
            (record.effect && effectWantsTangents(*record.effect, record.technique)))
            return true;
    }
    return false;
}

// Irrlicht's tangent vertices hold one coordinate set: a mesh with a second
// set keeps its vertices and its surfaces compute tangents in the shader.
bool CKeSceneNodeExt::buildTangentMesh()
{
    // The cast holds only because prepare checks for a static mesh node before calling this.
    auto* meshNode = static_cast<scene::IMeshSceneNode*>(node_);
    scene::IMesh* nodeMesh = meshNode->getMesh();
    // Having nothing to do counts as success. A mesh whose first buffer already has tangent
    // vertices is left alone, so calling prepare again does not convert it twice.
    if (!nodeMesh || nodeMesh->getMeshBufferCount() == 0 ||
        nodeMesh->getMeshBuffer(0)->getVertexType() == video::EVT_TANGENTS ||
        hasSecondTexCoords() || !needTangents())
        return true;
    scene::ISceneManager* sceneManager = node_->getSceneManager();
    scene::IMeshManipulator* manipulator =
        sceneManager ? sceneManager->getMeshManipulator() : nullptr;
    // The flags keep the mesh's normals and have only the tangents calculated.
    scene::IMesh* tangentMesh =
        manipulator ? manipulator->createMeshWithTangents(nodeMesh, false, false, false, true)
                    : nullptr;
    if (!tangentMesh)
    {
        keLog(KE_LOG_ERROR, "CKeSceneNodeExt::prepare : the tangent mesh could not be made");
        return false;
    }
    tangentMesh->setHardwareMappingHint(scene::EHM_STATIC, scene::EBT_VERTEX_AND_INDEX);
    // The node takes the mesh's materials again; the refresh that follows
    // puts the effects back.
    const bool readOnly = meshNode->isReadOnlyMaterials();
    // The node may release its old mesh here, so nodeMesh must not be used from this point on.
    meshNode->setMesh(tangentMesh);
    meshNode->setReadOnlyMaterials(readOnly);
    // The node now holds its own reference, so the one from creation is given up.
    tangentMesh->drop();
    return true;
}

bool CKeSceneNodeExt::prepare()
{
    if (node_ && node_->getType() == scene::ESNT_MESH && !buildTangentMesh())
        return false;
    // This has to follow the mesh swap, which would otherwise wipe out what refresh wrote. A
    // material that cannot be refreshed does not make prepare fail.
    for (u32 i = 0; i < materials_.size(); ++i)
        refresh(i);
    return true;
}

void CKeSceneNodeExt::setCubeMapBox(const core::vector3df& position, const core::vector3df& scale)
{
    cubeMapBoxPosition_ = position;
    cubeMapBoxScale_ = scale;
}

void CKeSceneNodeExt::getCubeMapBox(core::vector3df& position, core::vector3df& scale) const
{
    position = cubeMapBoxPosition_;
    scale = cubeMapBoxScale_;
}
