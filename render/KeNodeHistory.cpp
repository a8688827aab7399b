/*
 * Copies node matrices in a depth-first walk. It takes the stored transforms as they are, so they
 * must be up to date before record runs.
 */
#include "render/KeNodeHistory.h"

#include "render/IKeSceneNodeExt.h"

using namespace irr;

void KeNodeHistory::record(scene::ISceneNode* root)
{
    worlds_.clear();
    if (root)
        visit(root);
}

void KeNodeHistory::visit(scene::ISceneNode* node)
{
    if (keFindNodeExt(node))
        worlds_[node] = node->getAbsoluteTransformation();
    for (scene::ISceneNode* child : node->getChildren())
        visit(child);
}

const core::matrix4* KeNodeHistory::previousWorld(const scene::ISceneNode* node) const
{
    // The returned pointer lasts until the next record clears the map.
    const auto found = worlds_.find(node);
    return found == worlds_.end() ? nullptr : &found->second;
}
