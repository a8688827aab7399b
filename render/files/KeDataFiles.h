// Textures and meshes a scene names, read through the engine's file layer
// (which refuses directories, FIFOs and devices) and decoded by loaders this
// engine trusts: a damaged or hostile file gives an error naming it, never a
// crash, a hang or an allocation its size cannot justify.
#pragma once

#include <cstdint>
#include <irrlicht/IAnimatedMesh.h>
#include <irrlicht/ITexture.h>
#include <irrlicht/IrrlichtDevice.h>
#include <string>
#include <vector>

// The driver's texture of that name, loaded first if need be; null after an
// error naming the file. The driver's texture-creation flags apply.
irr::video::ITexture* keLoadTexture(irr::IrrlichtDevice* device, const std::string& path);

// The scene manager's mesh of that name, loaded first if need be; null after
// an error naming the file. Only the formats the engine uses are read: ".x",
// ".obj" and ".lwo".
irr::scene::IAnimatedMesh* keLoadMesh(irr::IrrlichtDevice* device, const std::string& path);

// keLoadMesh, and for the formats that keep them (".obj") the source point
// of every vertex, which point caches and morph maps need; `sources` stays
// empty for the others.
irr::scene::IAnimatedMesh* keLoadMeshWithSources(irr::IrrlichtDevice* device,
                                                 const std::string& path,
                                                 std::vector<std::vector<uint32_t>>& sources);

// Whether keLoadMesh reads files of this name.
bool keIsMeshFileName(const std::string& path);
