// The per-frame 2D draw list: what the 2D commands queue between two frames
// and the frame plays back over the finished 3D image, in order. Fixed
// capacity, so a script that draws in a loop cannot grow it without bound;
// what does not fit is dropped with a message.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Per frame: commands, texts, and the bytes of one text with its NUL.
constexpr size_t KE_2D_MAX_COMMANDS = 1024;
constexpr size_t KE_2D_MAX_TEXTS = 64;
constexpr size_t KE_2D_TEXT_BYTES = 512;

enum class EKeDraw2DKind : uint8_t
{
    Text = 1,
    Image = 2,
    Line = 3,
    Box = 4,
    BoxWithEffect = 5,
    ImageWithEffect = 6,
};

// One queued draw. Positions are whole pixels; an image's width or height
// below 0 means the texture's own size.
struct SKeDrawCommand2D
{
    EKeDraw2DKind kind = EKeDraw2DKind::Box;
    bool useAlpha = false; // images: the stretch/alpha flag
    int32_t x1 = 0;        // text, image: x
    int32_t y1 = 0;        // text, image: y
    int32_t x2 = 0;        // image: width
    int32_t y2 = 0;        // image: height
    irr::video::SColor colour;
    int32_t effect = -1;   // the with-effect kinds
    uint32_t textSlot = 0; // text
    irr::gui::IGUIFont* font = nullptr;
    // Held until played back, so deleting an image mid-frame leaves nothing dangling.
    KeIrrPtr<irr::video::ITexture> texture;
};

class KeDrawList2D
{
public:
    // The new command, or null (after "too many 2D draws in one frame") when
    // the frame is full. Inline: a HUD adds a thousand of these a frame.
    SKeDrawCommand2D* add(EKeDraw2DKind kind)
    {
        if (count_ >= commands_.size())
            return reportFull();
        SKeDrawCommand2D& command = commands_[count_++];
        command.kind = kind;
        command.useAlpha = false;
        command.effect = -1;
        command.font = nullptr;
        return &command;
    }
    // A text command holding `text` (cut to 511 bytes), or null as add().
    SKeDrawCommand2D* addText(std::string_view text);

    size_t size() const { return count_; }
    size_t textCount() const { return texts_; }
    const SKeDrawCommand2D& operator[](size_t index) const { return commands_[index]; }
    // The text of a slot, NUL-terminated.
    const char* text(uint32_t slot) const { return textSlots_[slot].data(); }
    // Empties the list for the next frame and lets go of its textures.
    void clear();

private:
    static SKeDrawCommand2D* reportFull();

    std::array<SKeDrawCommand2D, KE_2D_MAX_COMMANDS> commands_;
    std::array<std::array<char, KE_2D_TEXT_BYTES>, KE_2D_MAX_TEXTS> textSlots_{};
    size_t count_ = 0;
    size_t texts_ = 0;
};
