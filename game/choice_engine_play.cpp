// The play screen: top bar, picture board, option buttons and focus ring; the
// picture cache; the browser build's content blocks.
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "../shared/keyboard_nav.h"
#include "../shared/senior_helpers.h"
#include "choice_engine.h"
#include "platform.h"
#include "png_check.h"

// [SECTION] Picture cache

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// One entry per (file, size) for the whole process; a null entry is a failed load.
std::map<std::pair<std::string, int>, SurfacePtr>& image_cache() {
    static auto* cache = new std::map<std::pair<std::string, int>, SurfacePtr>();
    return *cache;
}

// Rows [y0, y1) of `src` in 32-bit ARGB. SDL converts them, so that a palette or a
// colour key means for a band what it means for the whole picture.
SurfacePtr rows_as_argb(SDL_Surface* src, int y0, int y1) {
    SurfacePtr band(SDL_CreateRGBSurfaceWithFormatFrom(static_cast<Uint8*>(src->pixels) + std::size_t(y0) * src->pitch,
                                                       src->w, y1 - y0, src->format->BitsPerPixel, src->pitch,
                                                       src->format->format));
    if (!band) return nullptr;
    if (src->format->palette && SDL_SetSurfacePalette(band.get(), src->format->palette) != 0) return nullptr;
    Uint32 key = 0;
    if (SDL_GetColorKey(src, &key) == 0) SDL_SetColorKey(band.get(), SDL_TRUE, key);
    return SurfacePtr(SDL_ConvertSurfaceFormat(band.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

// Area-averaging downscale to 32-bit ARGB, weighting colour by alpha so that
// transparent edges do not darken. The source, in whatever format it was decoded to,
// is converted a band of rows at a time: a photo's full-size converted copy would
// double the memory its decoding takes.
SurfacePtr downscale(SDL_Surface* src, int dw, int dh) {
    SurfacePtr dst(SDL_CreateRGBSurfaceWithFormat(0, dw, dh, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!dst) return nullptr;
    const double sx = double(src->w) / dw, sy = double(src->h) / dh;
    for (int y = 0; y < dh; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        const int first = int(y0), end = std::min(src->h, int(std::ceil(y1)));
        const SurfacePtr band = rows_as_argb(src, first, end);
        if (!band) return nullptr;
        for (int x = 0; x < dw; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double a = 0, r = 0, g = 0, b = 0, area = 0;
            for (int yy = first; yy < end; ++yy) {
                const double wy = std::min(y1, yy + 1.0) - std::max(y0, double(yy));
                const auto* row =
                    static_cast<const Uint32*>(band->pixels) + std::size_t(yy - first) * (band->pitch / 4);
                for (int xx = int(x0); xx < int(std::ceil(x1)) && xx < src->w; ++xx) {
                    const double w = wy * (std::min(x1, xx + 1.0) - std::max(x0, double(xx)));
                    const Uint32 p = row[xx];
                    const double pa = (p >> 24) & 0xff;
                    a += pa * w;
                    r += ((p >> 16) & 0xff) * pa * w;
                    g += ((p >> 8) & 0xff) * pa * w;
                    b += (p & 0xff) * pa * w;
                    area += w;
                }
            }
            Uint32 out = 0;
            if (a > 0) {
                auto c = [](double v) { return Uint32(std::lround(std::min(255.0, std::max(0.0, v)))); };
                out = (c(a / area) << 24) | (c(r / a) << 16) | (c(g / a) << 8) | c(b / a);
            }
            static_cast<Uint32*>(dst->pixels)[std::size_t(y) * (dst->pitch / 4) + std::size_t(x)] = out;
        }
    }
    return dst;
}

// SDL reads the picture through the file already opened and checked, so that what
// is decoded is what was checked.
SDL_RWops* read_through(PictureFile& file) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &file;
    rw->size = [](SDL_RWops* ctx) -> Sint64 {
        return file_length(*static_cast<PictureFile*>(ctx->hidden.unknown.data1));
    };
    rw->seek = [](SDL_RWops* ctx, Sint64 offset, int whence) -> Sint64 {
        const int how = whence == RW_SEEK_CUR ? SEEK_CUR : whence == RW_SEEK_END ? SEEK_END : SEEK_SET;
        return seek_to(*static_cast<PictureFile*>(ctx->hidden.unknown.data1), offset, how);
    };
    rw->read = [](SDL_RWops* ctx, void* out, size_t size, size_t count) -> size_t {
        if (size == 0 || count == 0) return 0;
        auto* bytes = static_cast<unsigned char*>(out);
        std::size_t done = 0;
        const std::size_t want = size * count;
        while (done < want) {
            const long long n =
                read_some(*static_cast<PictureFile*>(ctx->hidden.unknown.data1), bytes + done, want - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        return done / size;
    };
    rw->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t { return 0; };
    rw->close = [](SDL_RWops* ctx) -> int {
        SDL_FreeRW(ctx);
        return 0;
    };
    return rw;
}

SurfacePtr load_scaled(const std::string& file_name, int max_size) {
    const std::filesystem::path path =
        get_resource_path(std::filesystem::path("assets") / "icons" / path_from_utf8(file_name.c_str()));
    // Pictures are PNG only: a file of any other kind is never guessed at, since the
    // other decoders take the size a header claims on trust. A damaged PNG never
    // reaches the decoder either, nor does one bigger than the pixel limit.
    PictureFile file = open_regular_file(path);
    if (check_png(file).check != PngCheck::sound || seek_to(file, 0, SEEK_SET) != 0) return nullptr;
    SDL_RWops* rw = read_through(file);
    if (!rw) return nullptr;
    SurfacePtr raw(platform::load_png(rw));
    SDL_RWclose(rw);
    if (!raw) return nullptr;
    const auto [w, h] = icon_scaled_size(raw->w, raw->h, max_size);
    SurfacePtr image;
    if (SDL_MUSTLOCK(raw.get()) && SDL_LockSurface(raw.get()) != 0) return nullptr;
    image = w != raw->w || h != raw->h ? downscale(raw.get(), w, h) : rows_as_argb(raw.get(), 0, raw->h);
    if (SDL_MUSTLOCK(raw.get())) SDL_UnlockSurface(raw.get());
    // The decoded full-size picture goes at once; only the board's copy stays.
    raw.reset();
    if (!image) return nullptr;
    SDL_SetSurfaceBlendMode(image.get(), SDL_BLENDMODE_BLEND);
    // Kept for the whole process as one compact copy: once drawn, SDL holds the picture
    // run-length encoded (its transparent runs take no room) and frees the plain pixels.
    SDL_SetSurfaceRLE(image.get(), 1);
    return image;
}

}  // namespace

std::pair<int, int> icon_scaled_size(int width, int height, int max_size) {
    const double scale = std::min({double(max_size) / width, double(max_size) / height, 1.0});
    if (scale >= 1.0) return {width, height};
    return {std::max(1, int(width * scale)), std::max(1, int(height * scale))};
}

SDL_Surface* load_icon(const std::string& file_name, int max_size) {
    auto& cache = image_cache();
    const auto key = std::make_pair(file_name, max_size);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, load_scaled(file_name, max_size)).first;
    return it->second.get();
}

std::size_t icon_cache_size() { return image_cache().size(); }

// [SECTION] Content blocks

BlockValue ChoiceGame::_css_color(const BlockValue& value) {
    if (const Color* c = std::get_if<Color>(&value)) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c->r, c->g, c->b);
        return std::string(buf);
    }
    return value;
}

void ChoiceGame::_add_web_content_block(const Rect& rect, const std::string& text,
                                        const std::vector<std::pair<std::string, BlockValue>>& extra) {
    if (!capabilities().page_draws_texts || text.empty()) return;
    ContentBlock block{rect.x, rect.y, rect.w, rect.h, text, {}};
    for (const auto& [key, value] : extra)
        block.extra.emplace_back(
            key, key == "color" || key == "bgColor" || key == "borderColor" ? _css_color(value) : value);
    _web_content_blocks.push_back(std::move(block));
}

// [SECTION] Play screen

void ChoiceGame::_draw_gameplay() {
    const Trial& trial = level_manager.get_current_trial();
    const LevelInfo info = level_manager.get_level_info();
    const LanguageManager& lang = language_manager;
    screens->draw_top_bar({lang.get_text("level") + " " + std::to_string(info.level),
                           lang.get_text("question") + " " + std::to_string(info.question) + " / " +
                               std::to_string(info.total_questions)},
                          lang.get_text("pick_answer"),
                          std::vector<std::string>{lang.get_text("score") + " " + std::to_string(info.score)});

    if (SDL_Surface* icon = load_icon(trial.image, std::min(300, board_rect.h - 24))) {
        // The picture goes onto the board in the same pass as the board's fill.
        PanelContent picture;
        picture.picture = icon;
        picture.x = board_rect.centerx() - icon->w / 2;
        picture.y = board_rect.centery() - icon->h / 2;
        // The board lies on the plain background, below the bar.
        draw_panel_on(screen, COLORS.BACKGROUND, board_rect, COLORS.WHITE, COLORS.PANEL_BORDER, 24, 2, {picture});
    } else {
        draw_panel(screen, board_rect, COLORS.WHITE, COLORS.PANEL_BORDER, 24);
        if (!capabilities().page_draws_texts)
            draw_wrapped_text(screen, trial.prompt, ui_renderer.font_medium, COLORS.BLACK, prompt_rect);
    }

    const bool web = capabilities().page_draws_texts;
    for (std::size_t i = 0; i < option_rects.size(); ++i) {
        const std::string& label = i < trial.options.size() ? trial.options[i] : std::string();
        draw_button(screen, option_rects[i], web ? std::string() : label, ui_renderer.font_medium, COLORS.WHITE,
                    COLORS.PANEL_BORDER, COLORS.BLACK);
        if (web)
            _add_web_content_block(option_rects[i], label,
                                   {{"fontSize", (long long)FONT_SIZE_MEDIUM},
                                    {"fontWeight", 800LL},
                                    {"color", COLORS.BLACK},
                                    {"paddingX", 14LL},
                                    {"paddingY", 8LL},
                                    {"lineHeight", 1.15}});
    }
    if (!option_rects.empty())
        draw_rect_focus(screen,
                        option_rects[std::size_t(std::clamp(keyboard_focus_index, 0, int(option_rects.size()) - 1))],
                        COLORS.ACCENT);
}
