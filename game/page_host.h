// The hosting web page as the engine sees it: its UI object and its canvas metrics.
// Every lookup is made anew on each call; nothing about the page is cached. The
// browser's platform file (platforms/web/platform_web.cpp) is the real page; tests
// install a fake one.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

// A value handed back by a page operation, as far as the program looks at it.
struct PageValue {
    enum class Kind { undefined, null, boolean, number, string, other };
    Kind kind = Kind::undefined;
    bool boolean = false;
    double number = 0.0;
    std::string text;  // the string itself, or the text form of any other value
};

struct CanvasMetrics {
    std::optional<double> left, top, width, height, clientX, clientY, viewportWidth, viewportHeight;
};

// A page operation that threw, or an object whose member is not callable.
struct PageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PageHost {
public:
    virtual ~PageHost() = default;
    // Whether the page's UI object exists right now.
    virtual bool has_game_ui() = 0;
    // The operations of the UI object; each may throw PageError.
    virtual PageValue consume_action() = 0;
    virtual void focus_canvas() = 0;
    virtual void set_state(const std::string& json) = 0;
    // The page's metrics object, absent when the page has none.
    virtual std::optional<CanvasMetrics> canvas_metrics() = 0;
};

// The page of this build: none on the desktop. Tests install a fake one.
PageHost* page_host();
void set_page_host(PageHost* host);
