/*
 * Feeds the mouse state to a shader constant whose semantic is Mouse. getBindFunction hands out
 * sendMouse, which reads the event receiver and the screen size afresh on each call and sends four
 * floats, all zero when there is no receiver.
 */
#include "render/CKeEffectBindEvent.h"

#include "render/CKeEventReceiver.h"

using namespace irr;

CKeEffectBindEvent::CKeEffectBindEvent(std::shared_ptr<const SKeBindSources> sources)
    : sources_(std::move(sources))
{
}

KeFxBindFunction CKeEffectBindEvent::getBindFunction(const SKeFxConstBind& constant, int*)
{
    return constant.semantic == "Mouse" ? &sendMouse : nullptr;
}

// x and y as fractions of the screen, then the left and right buttons.
void CKeEffectBindEvent::sendMouse(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                                   const SKeFxConstBind& constant, const int*)
{
    const CKeEventReceiver* events = static_cast<CKeEffectBindEvent&>(bind).sources_->events;
    const core::dimension2du screen = services->getVideoDriver()->getScreenSize();
    float values[16] = {0, 0, 0, 0};
    if (events)
    {
        // A zero screen extent leaves the component at 0 instead of dividing by zero; at width 800
        // a mouseX of 200 gives 0.25.
        if (screen.Width > 0)
            values[0] = float(events->mouseX()) / float(screen.Width);
        if (screen.Height > 0)
            values[1] = float(events->mouseY()) / float(screen.Height);
        values[2] = events->leftButton() ? 1.0f : 0.0f;
        values[3] = events->rightButton() ? 1.0f : 0.0f;
    }
    keFxSetFloats(services, constant, values, 4);
}
