// The browser build: the bridge to the hosting page, the state payload and its
// JSON text, the screen operations that record for the page instead of drawing,
// the page actions, and one frame of the browser loop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "choice_engine.h"
#include "overlay_records.h"

class Game;

namespace web_dom_overlay {

// The bundle id the browser entry installs the overlay with.
inline constexpr const char* BUNDLE_ID = "brelix_27";

// [SECTION] State payload

// What the page is to show this frame; the members in the order of the JSON text.
struct StatePayload {
    bool menuVisible = false;
    bool hudVisible = false;
    bool modalVisible = false;
    bool blockPointer = false;
    std::vector<std::string> leftLines;
    std::vector<std::string> rightLines;
    std::string centerLine;
    std::vector<ContentBlock> contentBlocks;
    std::string toastText;
    std::string modalKicker;
    std::string modalTitle;
    std::string modalBody;
    std::vector<std::string> modalLines;
    std::string primaryAction;
    std::string primaryLabel;
    std::string secondaryAction;
    std::string secondaryLabel;
};

// [SECTION] JSON text form

// The payload as the page receives it: pure ASCII, ", " and ": " separators, no line break.
std::string payload_json(const StatePayload& payload);
// One JSON string, quotes included. The text is read as UTF-8; a byte that does not
// belong to a well-formed sequence stands for U+FFFD.
std::string json_string(std::string_view utf8);
// The shortest decimal form that reads back as the same value; null when not finite.
std::string json_real(double value);

// [SECTION] Text conversion

std::string _safe_text(const std::optional<std::string>& value);
std::string _safe_text(const std::string& value);
std::string _safe_text(const char* value);
std::string _safe_text(long long value);
std::string _safe_text(double value);
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) std::string _safe_text(T value) {
    return _safe_text(static_cast<long long>(value));
}
std::vector<std::string> _safe_lines(const std::vector<std::string>& lines);

// [SECTION] Dialogs

ModalRecord _capture_level_complete(const std::vector<std::string>& lines);
ModalRecord _capture_game_complete(const std::vector<std::string>& lines);
ModalRecord _capture_license();

// The state payload of the frame the game has just drawn.
StatePayload _build_payload(const ChoiceGame& game);

// [SECTION] Bridge

// Talks to the page's UI object, looked up anew on every call. Every failure of
// the page is swallowed.
class BrowserOverlayBridge {
public:
    // Asks the page to focus the canvas.
    void focus();
    // The next pending page action, or absent.
    std::optional<std::string> consume_action();
    // Hands the payload's text to the page when it differs from the last one handed over.
    void sync(const StatePayload& payload);
    // The same, for the payload's JSON text.
    void sync_text(const std::string& text);
    // The last text handed over; absent until the first one.
    const std::optional<std::string>& last_text() const { return _last_text; }

private:
    std::optional<std::string> _last_text;
};

// [SECTION] Screen operations and frame hooks

// The six screen operations of the browser build: they record into the game's
// `overlay_capture` and never draw.
class WebScreenCapture final : public ScreenOps {
public:
    explicit WebScreenCapture(ChoiceGame& game) : _game(game) {}
    void draw_menu() override;
    void draw_top_bar(const std::vector<std::string>& left_lines, const std::optional<std::string>& center_line,
                      const std::optional<std::vector<std::string>>& right_lines) override;
    void draw_feedback(const std::string& text, Color color) override;
    void draw_level_complete(const std::vector<std::string>& summary_lines) override;
    void draw_game_complete(const std::vector<std::string>& summary_lines) override;
    void draw_license(int scroll_offset = 0) override;

private:
    ChoiceGame& _game;
};

// The overlay the game owns in the browser build: the bridge, the captures, and
// the update and draw around the game's own.
class BrowserOverlay final : public FrameOverlay {
public:
    BrowserOverlay(ChoiceGame& game, std::string bundle);
    // At most one page action, acted on or dropped, then the game's own update.
    void update(ChoiceGame& game) override;
    // A fresh capture, cleared content blocks, the game's own draw, then the payload.
    void draw(ChoiceGame& game) override;

    BrowserOverlayBridge bridge;
    WebScreenCapture screens;
    const std::string bundle;
    // True while the pictures are still on their way (they arrive after the first
    // frame). The menu then takes no start: the page's start waits in its queue and
    // presses on the canvas that would start a run are dropped, so no question
    // shows before its picture.
    bool pictures_pending = false;

    // True when the frame just run changed nothing and none of its own will: it took
    // no page action, drew nothing new, the page already holds its payload, and no
    // timer runs. The frames after it come out the same until an event, a page
    // action or the pictures arrive, so the browser loop may sleep until then.
    bool frame_idle(const ChoiceGame& game) const;

private:
    bool _took_action = false;
    bool _drew = true;
    // What the frame on the canvas captured, and its payload's text.
    OverlayCapture _shown_capture;
    std::vector<ContentBlock> _shown_blocks;
    std::string _shown_text;
};

// The overlay installed on `game`, or null.
BrowserOverlay* installed_overlay(ChoiceGame& game);

// Installs the overlay and returns the same game. Outside the browser build, and
// on a game that already has it, nothing changes.
ChoiceGame& apply_web_dom_overlay(ChoiceGame& game, const std::string& bundle);

// [SECTION] Page actions

// Acts on `action` when it fits the current state, then asks the page for focus;
// anything else is dropped.
void _handle_action(ChoiceGame& game, const std::optional<std::string>& action, BrowserOverlayBridge& bridge);
void _reset_start_fields(ChoiceGame& game);
void _advance_level(ChoiceGame& game);
void _go_menu(ChoiceGame& game);

// [SECTION] Browser run, driven by the platform's main loop

// Fixes the shared values, prints the banner, builds the game and installs the
// overlay. When the game cannot be built, the display is shut down and the error
// goes on outward.
std::unique_ptr<Game> start_web_run();
// One browser frame: events, the decorated update and the decorated draw. False
// once the game reports the end; that frame has still been updated and drawn.
// While the pictures are pending in the menu, the presses that would start a run
// there (Space, Return, a mouse button, a finger) are dropped before the frame
// handles its events; other keys (I for the guide, Escape) act as always.
// Pacing to FPS and the yield to the browser belong to the main loop that calls it.
bool web_frame(ChoiceGame& game);
// After web_frame: the frame was idle (BrowserOverlay::frame_idle) and no event
// waits in the queue, so the loop may sleep until something arrives.
bool web_frame_idle(ChoiceGame& game);
// The end of the browser run, after the last frame or an escaping error: finishes
// the open session as stopped (failures ignored), releases the game and shuts the
// display down. The process goes on.
void finish_web_run(std::unique_ptr<Game>& game);

}  // namespace web_dom_overlay

using web_dom_overlay::apply_web_dom_overlay;
using web_dom_overlay::BrowserOverlay;
using web_dom_overlay::BrowserOverlayBridge;
using web_dom_overlay::finish_web_run;
using web_dom_overlay::start_web_run;
using web_dom_overlay::StatePayload;
using web_dom_overlay::web_frame;
