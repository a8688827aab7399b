// A scene manager that answers nothing: every operation returns null, zero
// or false and does nothing. Engine classes that must stand in for Irrlicht's
// scene manager towards scene nodes (the draw list) derive from it and
// override only what nodes ask of their manager.
#pragma once

#include "core/KeIrrlicht.h"

namespace ke_inert_detail
{
using namespace irr;
using namespace irr::scene;

// Fills in ISceneManager's pure virtual methods so that a derived class can be created after
// overriding just a few. The overrides repeat none of the interface's default arguments: a call
// through this type must pass every argument, while one through ISceneManager can use the
// defaults. The sole data is ambient_. The using directives sit inside ke_inert_detail so that
// they do not spill into including files; the alias at the end gives the class its global name.
class CKeInertSceneManager : public ISceneManager
{
public:
    // Null is also Irrlicht's answer for a mesh that could not be loaded. A derived class that
    // overrides only one of the two overloads hides the other for calls through its own type,
    // unless it adds a using declaration.
    IAnimatedMesh* getMesh(const io::path&) override { return {}; }
    IAnimatedMesh* getMesh(io::IReadFile*) override { return {}; }
    IMeshCache* getMeshCache() override { return {}; }
    video::IVideoDriver* getVideoDriver() override { return {}; }
    gui::IGUIEnvironment* getGUIEnvironment() override { return {}; }
    io::IFileSystem* getFileSystem() override { return {}; }
    // The add methods build no node and attach nothing to the parent they are given. There is no
    // object to set up afterwards, so a chained call such as
    // addCubeSceneNode(...)->setPosition(...) must not be made on this manager.
    IVolumeLightSceneNode* addVolumeLightSceneNode(ISceneNode*, s32, const u32, const u32,
                                                   const video::SColor, const video::SColor,
                                                   const core::vector3df&, const core::vector3df&,
                                                   const core::vector3df&) override
    {
        return {};
    }
    IMeshSceneNode* addCubeSceneNode(f32, ISceneNode*, s32, const core::vector3df&,
                                     const core::vector3df&, const core::vector3df&) override
    {
        return {};
    }
    IMeshSceneNode* addSphereSceneNode(f32, s32, ISceneNode*, s32, const core::vector3df&,
                                       const core::vector3df&, const core::vector3df&) override
    {
        return {};
    }
    IAnimatedMeshSceneNode* addAnimatedMeshSceneNode(IAnimatedMesh*, ISceneNode*, s32,
                                                     const core::vector3df&, const core::vector3df&,
                                                     const core::vector3df&, bool) override
    {
        return {};
    }
    IMeshSceneNode* addMeshSceneNode(IMesh*, ISceneNode*, s32, const core::vector3df&,
                                     const core::vector3df&, const core::vector3df&, bool) override
    {
        return {};
    }
    ISceneNode* addWaterSurfaceSceneNode(IMesh*, f32, f32, f32, ISceneNode*, s32,
                                         const core::vector3df&, const core::vector3df&,
                                         const core::vector3df&) override
    {
        return {};
    }
    IMeshSceneNode* addOctreeSceneNode(IAnimatedMesh*, ISceneNode*, s32, s32, bool) override
    {
        return {};
    }
    IMeshSceneNode* addOctreeSceneNode(IMesh*, ISceneNode*, s32, s32, bool) override { return {}; }
    // No camera is made, so the last argument, which asks for the new camera to become the active
    // one, has no effect and getActiveCamera() stays null.
    ICameraSceneNode* addCameraSceneNode(ISceneNode*, const core::vector3df&,
                                         const core::vector3df&, s32, bool) override
    {
        return {};
    }
    ICameraSceneNode* addCameraSceneNodeMaya(ISceneNode*, f32, f32, f32, s32, f32, bool) override
    {
        return {};
    }
    ICameraSceneNode* addCameraSceneNodeFPS(ISceneNode*, f32, f32, s32, SKeyMap*, s32, bool, f32,
                                            bool, bool) override
    {
        return {};
    }
    ILightSceneNode* addLightSceneNode(ISceneNode*, const core::vector3df&, video::SColorf, f32,
                                       s32) override
    {
        return {};
    }
    IBillboardSceneNode* addBillboardSceneNode(ISceneNode*, const core::dimension2d<f32>&,
                                               const core::vector3df&, s32, video::SColor,
                                               video::SColor) override
    {
        return {};
    }
    // The six textures are neither stored nor grabbed; their reference counts stay as they were.
    ISceneNode* addSkyBoxSceneNode(video::ITexture*, video::ITexture*, video::ITexture*,
                                   video::ITexture*, video::ITexture*, video::ITexture*,
                                   ISceneNode*, s32) override
    {
        return {};
    }
    ISceneNode* addSkyDomeSceneNode(video::ITexture*, u32, u32, f32, f32, f32, ISceneNode*,
                                    s32) override
    {
        return {};
    }
    IParticleSystemSceneNode* addParticleSystemSceneNode(bool, ISceneNode*, s32,
                                                         const core::vector3df&,
                                                         const core::vector3df&,
                                                         const core::vector3df&) override
    {
        return {};
    }
    // One overload takes a path and one an open file. Neither touches its source, so a file passed
    // to the second keeps its read position.
    ITerrainSceneNode* addTerrainSceneNode(const io::path&, ISceneNode*, s32,
                                           const core::vector3df&, const core::vector3df&,
                                           const core::vector3df&, video::SColor, s32,
                                           E_TERRAIN_PATCH_SIZE, s32, bool) override
    {
        return {};
    }
    ITerrainSceneNode* addTerrainSceneNode(io::IReadFile*, ISceneNode*, s32, const core::vector3df&,
                                           const core::vector3df&, const core::vector3df&,
                                           video::SColor, s32, E_TERRAIN_PATCH_SIZE, s32,
                                           bool) override
    {
        return {};
    }
    IMeshSceneNode* addQuake3SceneNode(const IMeshBuffer*, const quake3::IShader*, ISceneNode*,
                                       s32) override
    {
        return {};
    }
    ISceneNode* addEmptySceneNode(ISceneNode*, s32) override { return {}; }
    IDummyTransformationSceneNode* addDummyTransformationSceneNode(ISceneNode*, s32) override
    {
        return {};
    }
    ITextSceneNode* addTextSceneNode(gui::IGUIFont*, const wchar_t*, video::SColor, ISceneNode*,
                                     const core::vector3df&, s32) override
    {
        return {};
    }
    IBillboardTextSceneNode* addBillboardTextSceneNode(gui::IGUIFont*, const wchar_t*, ISceneNode*,
                                                       const core::dimension2d<f32>&,
                                                       const core::vector3df&, s32, video::SColor,
                                                       video::SColor) override
    {
        return {};
    }
    // The mesh builders generate no geometry and cache nothing under the given name, so a later
    // getMesh() with that name returns null as well.
    IAnimatedMesh* addHillPlaneMesh(const io::path&, const core::dimension2d<f32>&,
                                    const core::dimension2d<u32>&, video::SMaterial*, f32,
                                    const core::dimension2d<f32>&,
                                    const core::dimension2d<f32>&) override
    {
        return {};
    }
    IAnimatedMesh* addTerrainMesh(const io::path&, video::IImage*, video::IImage*,
                                  const core::dimension2d<f32>&, f32,
                                  const core::dimension2d<u32>&) override
    {
        return {};
    }
    IAnimatedMesh* addArrowMesh(const io::path&, video::SColor, video::SColor, u32, u32, f32, f32,
                                f32, f32) override
    {
        return {};
    }
    IAnimatedMesh* addSphereMesh(const io::path&, f32, u32, u32) override { return {}; }
    IAnimatedMesh* addVolumeLightMesh(const io::path&, const u32, const u32, const video::SColor,
                                      const video::SColor) override
    {
        return {};
    }
    // There is no tree to walk from here. The lookups by id, name and type below also find nothing
    // when the caller passes a start node of its own, because they do not look at it.
    ISceneNode* getRootSceneNode() override { return {}; }
    ISceneNode* getSceneNodeFromId(s32, ISceneNode*) override { return {}; }
    ISceneNode* getSceneNodeFromName(const c8*, ISceneNode*) override { return {}; }
    ISceneNode* getSceneNodeFromType(scene::ESCENE_NODE_TYPE, ISceneNode*) override { return {}; }
    // Leaves the array as it came in. Entries already in it survive, so a caller that reuses an
    // array must clear it first or it will take old entries for matches.
    void getSceneNodesFromType(ESCENE_NODE_TYPE, core::array<scene::ISceneNode*>&,
                               ISceneNode*) override
    {
    }
    ICameraSceneNode* getActiveCamera() const override { return {}; }
    // The camera is neither grabbed nor stored, so getActiveCamera() still returns null straight
    // afterwards. A derived class that needs a camera to stick has to override both.
    void setActiveCamera(ICameraSceneNode*) override {}
    void setShadowColor(video::SColor) override {}
    video::SColor getShadowColor() const override { return {}; }
    // Irrlicht's nodes call this from OnRegisterSceneNode() to be drawn in a pass. The 0 says that
    // the node was not taken, and nothing is queued for drawAll(). A derived class that collects
    // nodes has to do it by overriding this method.
    u32 registerNodeForRendering(ISceneNode*, E_SCENE_NODE_RENDER_PASS) override { return {}; }
    void drawAll() override {}
    // In Irrlicht the caller drops what a create method returns. With null there is no reference
    // to give back, so drop() must not be called on the result.
    ISceneNodeAnimator* createRotationAnimator(const core::vector3df&) override { return {}; }
    ISceneNodeAnimator* createFlyCircleAnimator(const core::vector3df&, f32, f32,
                                                const core::vector3df&, f32, f32) override
    {
        return {};
    }
    ISceneNodeAnimator* createFlyStraightAnimator(const core::vector3df&, const core::vector3df&,
                                                  u32, bool, bool) override
    {
        return {};
    }
    ISceneNodeAnimator* createTextureAnimator(const core::array<video::ITexture*>&, s32,
                                              bool) override
    {
        return {};
    }
    ISceneNodeAnimator* createDeleteAnimator(u32) override { return {}; }
    // Takes no reference to the selector or the node, so their lifetime remains the caller's
    // concern.
    ISceneNodeAnimatorCollisionResponse*
    createCollisionResponseAnimator(ITriangleSelector*, ISceneNode*, const core::vector3df&,
                                    const core::vector3df&, const core::vector3df&, f32) override
    {
        return {};
    }
    ISceneNodeAnimator* createFollowSplineAnimator(s32, const core::array<core::vector3df>&, f32,
                                                   f32, bool, bool) override
    {
        return {};
    }
    ITriangleSelector* createTriangleSelector(IMesh*, ISceneNode*) override { return {}; }
    ITriangleSelector* createTriangleSelector(IAnimatedMeshSceneNode*) override { return {}; }
    ITriangleSelector* createTriangleSelectorFromBoundingBox(ISceneNode*) override { return {}; }
    ITriangleSelector* createOctreeTriangleSelector(IMesh*, ISceneNode*, s32) override
    {
        return {};
    }
    IMetaTriangleSelector* createMetaTriangleSelector() override { return {}; }
    ITriangleSelector* createTerrainTriangleSelector(ITerrainSceneNode*, s32) override
    {
        return {};
    }
    // Irrlicht's own manager grabs a loader that is registered; this one does not. A caller that
    // registers a loader and then drops its last reference destroys it.
    void addExternalMeshLoader(IMeshLoader*) override {}
    // The 0 agrees with getMeshLoader() returning null for any index: a loop up to the count never
    // asks for a loader. A derived class that reports a higher count must override the getter too.
    // Scene loaders and both kinds of factory are paired in the same way.
    u32 getMeshLoaderCount() const override { return {}; }
    IMeshLoader* getMeshLoader(u32) const override { return {}; }
    void addExternalSceneLoader(ISceneLoader*) override {}
    u32 getSceneLoaderCount() const override { return {}; }
    ISceneLoader* getSceneLoader(u32) const override { return {}; }
    ISceneCollisionManager* getSceneCollisionManager() override { return {}; }
    IMeshManipulator* getMeshManipulator() override { return {}; }
    // The node is not queued, removed or dropped. A caller that counts on deferred deletion still
    // has a live node under its parent.
    void addToDeletionQueue(ISceneNode*) override {}
    // False tells the sender that nobody absorbed the event.
    bool postEventFromUser(const SEvent&) override { return {}; }
    void clear() override {}
    // Null, not an empty attribute set, so the pointer needs a test before a parameter is looked
    // up.
    io::IAttributes* getParameters() override { return {}; }
    // The empty braces give the enumerator with value 0, ESNRP_NONE, which stands for no active
    // pass. A node that branches on the pass in render() sees neither the solid nor the
    // transparent one unless a derived class overrides this.
    E_SCENE_NODE_RENDER_PASS getSceneNodeRenderPass() const override { return {}; }
    ISceneNodeFactory* getDefaultSceneNodeFactory() override { return {}; }
    void registerSceneNodeFactory(ISceneNodeFactory*) override {}
    u32 getRegisteredSceneNodeFactoryCount() const override { return {}; }
    ISceneNodeFactory* getSceneNodeFactory(u32) override { return {}; }
    ISceneNodeAnimatorFactory* getDefaultSceneNodeAnimatorFactory() override { return {}; }
    void registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory*) override {}
    u32 getRegisteredSceneNodeAnimatorFactoryCount() const override { return {}; }
    ISceneNodeAnimatorFactory* getSceneNodeAnimatorFactory(u32) override { return {}; }
    // A null pointer and not an empty string: test it before comparing or copying it as text.
    const c8* getSceneNodeTypeName(ESCENE_NODE_TYPE) override { return {}; }
    const c8* getAnimatorTypeName(ESCENE_NODE_ANIMATOR_TYPE) override { return {}; }
    ISceneNode* addSceneNode(const char*, ISceneNode*) override { return {}; }
    ISceneNodeAnimator* createSceneNodeAnimator(const char*, ISceneNode*) override { return {}; }
    ISceneManager* createNewSceneManager(bool) override { return {}; }
    // False reports failure to the caller. Nothing is written, and a serializer passed in gets no
    // calls.
    bool saveScene(const io::path&, ISceneUserDataSerializer*, ISceneNode*) override { return {}; }
    bool saveScene(io::IWriteFile*, ISceneUserDataSerializer*, ISceneNode*) override { return {}; }
    bool saveScene(io::IXMLWriter*, const io::path&, ISceneUserDataSerializer*,
                   ISceneNode*) override
    {
        return {};
    }
    bool loadScene(const io::path&, ISceneUserDataSerializer*, ISceneNode*) override { return {}; }
    bool loadScene(io::IReadFile*, ISceneUserDataSerializer*, ISceneNode*) override { return {}; }
    IMeshWriter* createMeshWriter(EMESH_WRITER_TYPE) override { return {}; }
    ISkinnedMesh* createSkinnedMesh() override { return {}; }
    // Discards the colour, so getAmbientLight() does not reflect it afterwards.
    void setAmbientLight(const video::SColorf&) override {}
    // Returns a reference, which is why this getter needs a member behind it: a temporary would be
    // gone before the caller read it. The reference is good for as long as this object lives.
    const video::SColorf& getAmbientLight() const override { return ambient_; }
    void setLightManager(ILightManager*) override {}
    const IGeometryCreator* getGeometryCreator(void) const override { return {}; }
    // False means not culled, so a node that is tested here counts as visible.
    bool isCulled(const ISceneNode*) const override { return {}; }

protected:
    // Protected so that a derived class can change what getAmbientLight() reports. It starts as
    // opaque black, which adds no ambient light.
    video::SColorf ambient_{0.0f, 0.0f, 0.0f, 1.0f};
};
} // namespace ke_inert_detail

using CKeInertSceneManager = ke_inert_detail::CKeInertSceneManager;
