// Render targets kept by size and colour format, sorted so a lookup is a
// bisection. Entries are never removed: the textures stay the driver's, and a
// size and format the driver refused stays refused (a null entry), so a
// failing request is not retried every frame.
#pragma once

#include <algorithm>
#include <functional>
#include <irrlicht/IImage.h>
#include <irrlicht/ITexture.h>
#include <irrlicht/dimension2d.h>
#include <tuple>
#include <vector>

class KeRenderTargetCache
{
public:
    using Create =
        std::function<irr::video::ITexture*(irr::core::dimension2du, irr::video::ECOLOR_FORMAT)>;

    // The entry for size and format; create() makes it on the first request.
    irr::video::ITexture* get(irr::core::dimension2du size, irr::video::ECOLOR_FORMAT format,
                              const Create& create)
    {
        const Key key{size.Width, size.Height, static_cast<unsigned>(format)};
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
    using Key = std::tuple<irr::u32, irr::u32, unsigned>;
    struct Entry
    {
        Key key;
        irr::video::ITexture* texture;
    };
    std::vector<Entry> entries_;
};
