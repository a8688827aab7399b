// A mesh as plain bytes: how a loader we cannot trust (run in a child
// process) hands its result to the viewer, which rebuilds the mesh only after
// checking every count, type and index.
#pragma once

#include "core/KeIrrPtr.h"

#include <cstdint>
#include <irrlicht/IAnimatedMesh.h>
#include <irrlicht/IMesh.h>
#include <irrlicht/IrrlichtDevice.h>
#include <span>
#include <string>
#include <vector>

// The buffers of a mesh: vertices, indices, and the material with its
// textures by name.
std::vector<uint8_t> keEncodeMesh(const irr::scene::IMesh& mesh);

// The mesh of encoded bytes, its textures loaded by name through the
// engine's own image loader; null with the reason in outError when the bytes
// are not a mesh the encoder wrote.
KeIrrPtr<irr::scene::IAnimatedMesh>
keDecodeMesh(std::span<const uint8_t> bytes, irr::IrrlichtDevice* device, std::string& outError);
