// What a shader material is made from: a vertex and a pixel shader from HLSL
// files, the callback that sets their constants and the material whose
// fixed-function states they run with. Fields left alone keep their defaults,
// so a request names only what differs:
//
//     SKeShaderRequest request;
//     request.vertexFile = request.pixelFile = "shaders/Glow.hlsl";
//     request.vertexEntry = "vs_main";
//     request.pixelEntry = "ps_main";
//     const int type = services->getShaderMaterial(request);
#pragma once

#include "shader/SKeShaderDefine.h"

#include <irrlicht/EMaterialTypes.h>
#include <irrlicht/EShaderTypes.h>
#include <irrlicht/IShaderConstantSetCallBack.h>
#include <string>
#include <vector>

struct SKeShaderRequest
{
    std::string vertexFile;
    std::string vertexEntry = "main";
    irr::video::E_VERTEX_SHADER_TYPE vertexTarget = irr::video::EVST_VS_3_0;
    std::string pixelFile;
    std::string pixelEntry = "main";
    irr::video::E_PIXEL_SHADER_TYPE pixelTarget = irr::video::EPST_PS_3_0;
    // Not owned; compared by identity, so one callback object per kind of material.
    irr::video::IShaderConstantSetCallBack* callback = nullptr;
    irr::video::E_MATERIAL_TYPE baseMaterial = irr::video::EMT_SOLID;
    // Handed to the callback with every constant upload.
    irr::s32 userData = 0;
    // Ends with an entry whose name is null or empty; null for none.
    const SKeShaderDefine* macros = nullptr;
    // Searched for includes after the shader's own folder; null for none.
    const std::vector<std::string>* includeDirs = nullptr;
};
