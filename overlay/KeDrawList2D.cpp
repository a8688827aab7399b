/*
 * Fills and empties the fixed arrays of the 2D draw list; a text takes both a command and a text
 * slot.
 */
#include "overlay/KeDrawList2D.h"

#include "core/KeLog.h"

#include <algorithm>
#include <cstring>

SKeDrawCommand2D* KeDrawList2D::reportFull()
{
    keLog(KE_LOG_WARN, "too many 2D draws in one frame");
    return nullptr;
}

SKeDrawCommand2D* KeDrawList2D::addText(std::string_view text)
{
    // Both limits are tested before add(), so a full text table leaves no command without a slot,
    // and add() below cannot return null.
    if (texts_ >= textSlots_.size() || count_ >= commands_.size())
        return reportFull();
    SKeDrawCommand2D* command = add(EKeDraw2DKind::Text);
    const uint32_t slot = static_cast<uint32_t>(texts_++);
    std::array<char, KE_2D_TEXT_BYTES>& into = textSlots_[slot];
    // One byte is kept for the NUL.
    const size_t length = std::min(text.size(), into.size() - 1);
    std::memcpy(into.data(), text.data(), length);
    into[length] = '\0';
    command->textSlot = slot;
    return command;
}

void KeDrawList2D::clear()
{
    // Only the textures need letting go; add() resets the other fields.
    for (size_t i = 0; i < count_; ++i)
        if (commands_[i].texture)
            commands_[i].texture.reset();
    count_ = 0;
    texts_ = 0;
}
