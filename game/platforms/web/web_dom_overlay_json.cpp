// The state payload's JSON text: the exact text the page receives and the bridge compares.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "web_dom_overlay.h"

namespace web_dom_overlay {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

void append_u16(std::string& out, unsigned unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", unit & 0xFFFFu);
    out += buf;
}

void append_code_point(std::string& out, char32_t cp) {
    switch (cp) {
        case U'"': out += "\\\""; return;
        case U'\\': out += "\\\\"; return;
        case U'\b': out += "\\b"; return;
        case U'\f': out += "\\f"; return;
        case U'\n': out += "\\n"; return;
        case U'\r': out += "\\r"; return;
        case U'\t': out += "\\t"; return;
        default: break;
    }
    if (cp >= 0x20 && cp <= 0x7E) {
        out += char(cp);
    } else if (cp > 0xFFFF) {
        const char32_t v = cp - 0x10000;
        append_u16(out, unsigned(0xD800 + (v >> 10)));
        append_u16(out, unsigned(0xDC00 + (v & 0x3FF)));
    } else {
        append_u16(out, unsigned(cp));
    }
}

// Decodes one code point at `i` and moves `i` past it. An ill-formed sequence gives
// U+FFFD for its longest well-formed start (at least one byte), and decoding resumes
// at the first byte that broke it.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the range the second byte must lie in
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // no overlong forms
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        ++i;
        return REPLACEMENT;
    }
    std::size_t k = i + 1;
    for (int n = 1; n < length; ++n, ++k) {
        const bool in_range = k < s.size() && byte(k) >= (n == 1 ? lo : 0x80u) && byte(k) <= (n == 1 ? hi : 0xBFu);
        if (!in_range) {
            i = k;
            return REPLACEMENT;
        }
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    i = k;
    return cp;
}

void append_string(std::string& out, std::string_view utf8) {
    out += '"';
    for (std::size_t i = 0; i < utf8.size();) append_code_point(out, next_code_point(utf8, i));
    out += '"';
}

void append_lines(std::string& out, const std::vector<std::string>& lines) {
    out += '[';
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += ", ";
        append_string(out, lines[i]);
    }
    out += ']';
}

void append_key(std::string& out, std::string_view key, bool first = false) {
    if (!first) out += ", ";
    append_string(out, key);
    out += ": ";
}

void append_value(std::string& out, const BlockValue& value) {
    if (const auto* n = std::get_if<long long>(&value)) out += std::to_string(*n);
    else if (const auto* r = std::get_if<double>(&value)) out += json_real(*r);
    else if (const auto* t = std::get_if<std::string>(&value)) append_string(out, *t);
    else append_string(out, std::get<std::string>(ChoiceGame::_css_color(value)));
}

void append_block(std::string& out, const ContentBlock& block) {
    out += '{';
    append_key(out, "x", true);
    out += std::to_string(block.x);
    append_key(out, "y");
    out += std::to_string(block.y);
    append_key(out, "w");
    out += std::to_string(block.w);
    append_key(out, "h");
    out += std::to_string(block.h);
    append_key(out, "text");
    append_string(out, block.text);
    for (const auto& [key, value] : block.extra) {
        append_key(out, key);
        append_value(out, value);
    }
    out += '}';
}

}  // namespace

std::string json_string(std::string_view utf8) {
    std::string out;
    append_string(out, utf8);
    return out;
}

namespace {

// The fewest digits of `format` ("%.*e" or "%.*f") that read back as `value`.
std::string shortest_with(const char* format, double value, int max_precision) {
    char buf[512];
    for (int precision = 0; precision <= max_precision; ++precision) {
        std::snprintf(buf, sizeof buf, format, precision, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    return buf;
}

}  // namespace

// The shortest of the scientific and the fixed form that reads back as the value,
// the fixed one on a tie. (The browser build's library has no floating to_chars.)
std::string json_real(double value) {
    if (!std::isfinite(value)) return "null";
    std::string scientific = shortest_with("%.*e", value, 17);
    // printf writes at least two exponent digits, like the usual shortest form.
    const std::size_t e = scientific.find('e');
    std::string mantissa = scientific.substr(0, e), exponent = scientific.substr(e);
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    scientific = mantissa + exponent;
    const std::string fixed = shortest_with("%.*f", value, 340);
    return fixed.size() <= scientific.size() ? fixed : scientific;
}

std::string payload_json(const StatePayload& p) {
    std::string out;
    out.reserve(1024);
    const auto flag = [&](std::string_view key, bool value, bool first = false) {
        append_key(out, key, first);
        out += value ? "true" : "false";
    };
    const auto text = [&](std::string_view key, const std::string& value) {
        append_key(out, key);
        append_string(out, value);
    };
    const auto lines = [&](std::string_view key, const std::vector<std::string>& value) {
        append_key(out, key);
        append_lines(out, value);
    };
    out += '{';
    flag("menuVisible", p.menuVisible, true);
    flag("hudVisible", p.hudVisible);
    flag("modalVisible", p.modalVisible);
    flag("blockPointer", p.blockPointer);
    lines("leftLines", p.leftLines);
    lines("rightLines", p.rightLines);
    text("centerLine", p.centerLine);
    append_key(out, "contentBlocks");
    out += '[';
    for (std::size_t i = 0; i < p.contentBlocks.size(); ++i) {
        if (i) out += ", ";
        append_block(out, p.contentBlocks[i]);
    }
    out += ']';
    text("toastText", p.toastText);
    text("modalKicker", p.modalKicker);
    text("modalTitle", p.modalTitle);
    text("modalBody", p.modalBody);
    lines("modalLines", p.modalLines);
    text("primaryAction", p.primaryAction);
    text("primaryLabel", p.primaryLabel);
    text("secondaryAction", p.secondaryAction);
    text("secondaryLabel", p.secondaryLabel);
    out += '}';
    return out;
}

}  // namespace web_dom_overlay
