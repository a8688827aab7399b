// Render targets kept by size and colour format, sorted so a lookup is a
// bisection. Entries are never removed: the textures stay the driver's, and a
// size and format the driver refused stays refused (a null entry), so a
// failing request is not retried every frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <irrlicht/IImage.h>
#include <irrlicht/ITexture.h>
#include <irrlicht/dimension2d.h>
#include <vector>

class KeRenderTargetCache
{
public:
    // The entry for size and format; create(size, format) makes it on the
    // first request. Sides of 2^24 and more get null.
    template <class Create>
    irr::video::ITexture* get(irr::core::dimension2du size, irr::video::ECOLOR_FORMAT format,
                              const Create& create)
    {
        // No driver makes a target that large, and its key would not fit.
        if (size.Width >> 24 != 0 || size.Height >> 24 != 0)
            return nullptr;
        const Key key = uint64_t{size.Width} << 40 | uint64_t{size.Height} << 16 |
                        static_cast<uint16_t>(format);
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                         [](const Entry& e, const Key& k) { return e.key < k; });
        if (it != entries_.end() && it->key == key)
            return it->texture;
        irr::video::ITexture* texture = create(size, format);
        entries_.insert(it, Entry{key, texture});
        return texture;
    }

    size_t size() const { return entries_.size(); }

private:
    // Width, height and format in one word whose order is theirs: sizes
    // below 2^24 and Irrlicht's few formats fit their fields.
    using Key = uint64_t;
    struct Entry
    {
        Key key;
        irr::video::ITexture* texture;
    };
    std::vector<Entry> entries_;
};
