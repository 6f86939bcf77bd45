// What the browser build tells the engine about itself: the page draws the texts and
// sizes the canvas, the pointer comes from the page, the feedback lasts a second.
// The platform file hands it out, and native tests use it to play the browser's part.
#pragma once

#include "constants.h"
#include "platform.h"

namespace platform {

inline constexpr Capabilities WEB_CAPABILITIES{
    .page_draws_texts = true,
    .window_resizes = false,
    .present_without_gl = false,
    .page_maps_pointer = true,
    .feedback_frames = FPS,
};

}  // namespace platform
