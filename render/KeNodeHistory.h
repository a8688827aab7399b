// Every extended node's world matrix of the previous frame, for velocity.
// Kept beside the nodes rather than on them and rebuilt by each update, so a
// removed node's entry lasts one frame at most.
#pragma once

#include "core/KeIrrlicht.h"

#include <unordered_map>

class KeNodeHistory
{
public:
    // Walks the whole graph under `root`, visible or not, and keeps the
    // absolute transformation of every node that carries a node extension.
    void record(irr::scene::ISceneNode* root);
    // The node's world matrix at the last record, or null when it was not
    // recorded (a node new since then).
    const irr::core::matrix4* previousWorld(const irr::scene::ISceneNode* node) const;
    size_t size() const { return worlds_.size(); }

private:
    void visit(irr::scene::ISceneNode* node);

    std::unordered_map<const irr::scene::ISceneNode*, irr::core::matrix4> worlds_;
};
