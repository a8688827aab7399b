// Making the nodes of deforming meshes from files: what the object commands
// call for point caches, morph meshes and point clouds. Each returns the
// node added under `parent` (the scene root when null), or null after
// logging why.
#pragma once

#include "core/KeIrrlicht.h"

#include <string>

class IKeMDDMesh;
class CKeMorphMeshSceneNode;

// The mesh file with its points file (the mesh path with ".kpnts") and the
// cache file.
irr::scene::ISceneNode* keAddMDDMeshSceneNode(irr::IrrlichtDevice* device,
                                              const std::string& meshFile,
                                              const std::string& cacheFile,
                                              irr::scene::ISceneNode* parent, irr::s32 id);

// The point cache of a "mddm" node; null for any other node.
IKeMDDMesh* keNodeMDDMesh(irr::scene::ISceneNode* node);

// Whether the mesh has morph targets: a ".kmorph" map or a first morph-target
// file beside it.
bool keHasMorphCompanion(irr::IrrlichtDevice* device, const std::string& meshFile);

// A morph-mesh node from the ".kmorph" map when there is one, else from the
// morph-target files.
irr::scene::ISceneNode* keAddMorphMeshSceneNode(irr::IrrlichtDevice* device,
                                                const std::string& meshFile,
                                                irr::scene::ISceneNode* parent, irr::s32 id);

// The morph node behind a "morp" node; null for any other node.
CKeMorphMeshSceneNode* keNodeMorph(irr::scene::ISceneNode* node);

// `count` points scattered over the mesh's surface (flags non-zero: each
// buffer's points shuffled).
irr::scene::ISceneNode* keAddPointCloudSceneNode(irr::IrrlichtDevice* device,
                                                 const std::string& meshFile, irr::s32 count,
                                                 irr::u32 flags, irr::scene::ISceneNode* parent,
                                                 irr::s32 id);
