// What a draw with an effect carries: which effect, technique and pass, and
// which node and surface are being drawn. Irrlicht 1.8's SMaterial has no
// user pointer, so a material names its record by an index kept in
// MaterialTypeParam2 (a float, exact up to 2^24); 0 means "no record", which
// is what every material not drawn through an effect holds.
#pragma once

#include "core/KeIrrlicht.h"

#include <cstdint>

class CKeEffect;

constexpr uint32_t KE_PASS_USE_MAGIC = 0x123456;

struct SKePassUse
{
    uint32_t magic = KE_PASS_USE_MAGIC;
    CKeEffect* effect = nullptr;
    int technique = 0;
    int pass = 0;
    irr::scene::ISceneNode* node = nullptr;
    int materialIndex = 0;
    int extra[2] = {0, 0};
};

// Registers `record` (which must live until it is detached) and stores its
// index in the material; false when the table is full.
bool keAttachPassUse(irr::video::SMaterial& material, SKePassUse* record);
// Forgets the material's record and clears its index.
void keDetachPassUse(irr::video::SMaterial& material);
// The record a material names, or null when it names none, a detached one,
// or one without the magic value.
SKePassUse* keFindPassUse(const irr::video::SMaterial& material);
SKePassUse* keFindPassUse(float materialTypeParam2);

// Attaches for one draw and detaches when it goes out of scope.
class KePassUseScope
{
public:
    KePassUseScope(irr::video::SMaterial& material, SKePassUse& record);
    ~KePassUseScope();
    KePassUseScope(const KePassUseScope&) = delete;
    KePassUseScope& operator=(const KePassUseScope&) = delete;
    bool attached() const { return attached_; }

private:
    irr::video::SMaterial& material_;
    bool attached_;
};
