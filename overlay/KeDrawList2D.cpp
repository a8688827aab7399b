#include "overlay/KeDrawList2D.h"

#include "core/KeLog.h"

#include <algorithm>
#include <cstring>

namespace
{
void reportFull()
{
    keLog(KE_LOG_WARN, "too many 2D draws in one frame");
}
} // namespace

SKe2DCommand* KeDrawList2D::add(EKe2DKind kind)
{
    if (count_ >= commands_.size())
    {
        reportFull();
        return nullptr;
    }
    SKe2DCommand& command = commands_[count_++];
    command.kind = kind;
    return &command;
}

SKe2DCommand* KeDrawList2D::addText(std::string_view text)
{
    if (texts_ >= textSlots_.size() || count_ >= commands_.size())
    {
        reportFull();
        return nullptr;
    }
    SKe2DCommand* command = add(EKe2DKind::Text);
    const uint32_t slot = static_cast<uint32_t>(texts_++);
    std::array<char, KE_2D_TEXT_BYTES>& into = textSlots_[slot];
    const size_t length = std::min(text.size(), into.size() - 1);
    std::memcpy(into.data(), text.data(), length);
    into[length] = '\0';
    command->textSlot = slot;
    return command;
}

void KeDrawList2D::clear()
{
    for (size_t i = 0; i < count_; ++i)
        commands_[i] = SKe2DCommand();
    count_ = 0;
    texts_ = 0;
}
