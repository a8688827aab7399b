// Builds morph meshes: from the ".kmorph" file beside a mesh (its points
// mapped to vertices through the mesh's source indices), or from the
// morph-target files "base.morph1.ext", "base.morph2.ext", ...
#pragma once

#include "core/KeIrrPtr.h"
#include "deform/CKeMorphMeshMorphMap.h"
#include "render/files/CKeMeshLoaderOBJ.h"

#include <span>

class CKeMorphMapLoader
{
public:
    explicit CKeMorphMapLoader(irr::IrrlichtDevice* device) : device_(device) {}

    // The morph mesh of a ".kmorph" file; null (logged) on any failure.
    KeIrrPtr<CKeMorphMeshMorphMap> createMorphMap(irr::scene::IMesh& base,
                                                  const KeMeshSourceIndices& sources,
                                                  const std::string& kmorphFile);
    KeIrrPtr<CKeMorphMeshMorphMap> createMorphMap(irr::scene::IMesh& base,
                                                  const KeMeshSourceIndices& sources,
                                                  std::span<const uint8_t> kmorph,
                                                  const std::string& name);
    // The morph mesh of the morph-target files of `meshFile`; null (logged)
    // when one exists but does not load or does not match the base.
    KeIrrPtr<CKeMorphMeshMorphMap> createFromTargets(irr::scene::IMesh& base,
                                                     const std::string& meshFile);

private:
    irr::IrrlichtDevice* device_;
};
