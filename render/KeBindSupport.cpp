/*
 * Helpers for binding effect parameters: they read the number inside a semantic name, find the
 * n-th node of a kind directly under the scene root, and supply constants, matrices and last-frame
 * data. The node tests have the signature keRootChild takes as its filter.
 */
#include "render/KeBindSupport.h"

#include "render/IKeLastFrameInfo.h"
#include "render/IKeRendererManager.h"
#include "render/KeRendering.h"
#include "render/SKeBindSources.h"

#include <charconv>

using namespace irr;

std::optional<int> keSemanticIndex(std::string_view text, std::string_view prefix)
{
    return keSemanticIndex(text, prefix, {});
}

std::optional<int> keSemanticIndex(std::string_view text, std::string_view head,
                                   std::string_view tail)
{
    // At least one character must remain between head and tail, so the two cannot overlap and
    // digits[0] below exists.
    if (text.size() <= head.size() + tail.size() || text.substr(0, head.size()) != head ||
        text.substr(text.size() - tail.size()) != tail)
        return std::nullopt;
    const std::string_view digits =
        text.substr(head.size(), text.size() - head.size() - tail.size());
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole middle must be a number that fits an int: with head "Light" and tail "Pos",
    // "Light12Pos" gives 12 and "Light1xPos" nothing. from_chars accepts a minus, so signs are
    // refused here, even "-0".
    if (error != std::errc() || end != digits.data() + digits.size() || digits[0] == '-' ||
        digits[0] == '+')
        return std::nullopt;
    return value;
}

bool keIsObjectNode(const scene::ISceneNode* node)
{
    // Compared as u32 because the engine's own type ids are not Irrlicht enumerators.
    switch (u32(node->getType()))
    {
    case scene::ESNT_MESH:
    case scene::ESNT_ANIMATED_MESH:
    // The engine's point-cache and morph nodes have types of their own.
    case MAKE_IRR_ID('m', 'd', 'd', 'm'):
    case MAKE_IRR_ID('m', 'o', 'r', 'p'):
        return true;
    default:
        return false;
    }
}

bool keIsLightNode(const scene::ISceneNode* node)
{
    return node->getType() == scene::ESNT_LIGHT;
}

scene::ISceneNode* keRootChild(scene::ISceneManager* scene, int index,
                               bool (*kind)(const scene::ISceneNode*))
{
    if (!scene || index < 0)
        return nullptr;
    for (scene::ISceneNode* child : scene->getRootSceneNode()->getChildren())
        if (kind(child) && index-- == 0)
            return child;
    return nullptr;
}

void keFxSetFloatsByName(video::IMaterialRendererServices* services, EKeFxShaderStage stage,
                         const char* name, const float* data, int count)
{
    if (stage == EKeFxShaderStage::Vertex)
        services->setVertexShaderConstant(name, data, count);
    else
        services->setPixelShaderConstant(name, data, count);
}

core::matrix4 keInverseOrSelf(const core::matrix4& matrix)
{
    core::matrix4 inverse;
    // A singular matrix has no inverse and comes back unchanged.
    return matrix.getInverse(inverse) ? inverse : matrix;
}

IKeLastFrameInfo* keBindLastFrameInfo(const SKeBindSources& sources)
{
    // The caller's own record wins over the manager's; without either the result is null.
    if (sources.lastFrameInfo)
        return sources.lastFrameInfo;
    IKeRendererManager* renderers = keRendererManager();
    return renderers ? renderers->getLastFrameInfo() : nullptr;
}
