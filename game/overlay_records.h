// Records the engine hands to a hosting page that draws the texts
// (capabilities().page_draws_texts): content blocks, the HUD, dialogs and the
// per-frame capture. The engine's side of the page; the browser's bridge
// (platforms/web/web_dom_overlay.h) turns them into the page's payload.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "../shared/types.h"

// A content block's extra property: a number, a real, a text, or a colour that
// becomes "#rrggbb" when the block is added.
using BlockValue = std::variant<long long, double, std::string, Color>;

struct ContentBlock {
    int x = 0, y = 0, w = 0, h = 0;
    std::string text;
    std::vector<std::pair<std::string, BlockValue>> extra;
};

struct HudRecord {
    std::vector<std::string> left_lines;
    std::string center_line;
    std::vector<std::string> right_lines;
};

struct ModalRecord {
    std::string modalKicker, modalTitle, modalBody;
    std::vector<std::string> modalLines;
    std::string primaryAction, primaryLabel, secondaryAction, secondaryLabel;
};

// What one frame's draw handed to the page-facing screen operations.
struct OverlayCapture {
    std::optional<HudRecord> hud;
    std::string toast;
    std::optional<ModalRecord> modal;
};
