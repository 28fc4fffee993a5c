// Yardsticks for the drawing code: plain memcpy of the same bytes (the physical limit), and the
// peer library's 8-bit memory-bitmap routines that do the same jobs (without the peer library only
// the memcpy baselines are built).
//
// The peer side uses the very sprite, surface, table and palette contents of gfx_bench.cpp and
// tables_bench.cpp, at the same sizes and places, so that bench/report can put the two side by side.
// Nearest, not equal, operations:
//   draw_sprite        colour-0-skipping copy              (our transparent put, DRAW_REMAP_MASKED)
//   draw_lit_sprite    map[light][s] where s != 0           (DRAW_REMAP_MASKED exactly, DRAW_SHADE)
//   draw_trans_sprite  map[s][d] on EVERY pixel, 0 included (DRAW_TRANSLUCENT skips s == 0)
//   draw_character_ex  one colour where s != 0              (DRAW_SILHOUETTE)
//   stretch_sprite     colour-0-skipping stretch            (the stretched modes)
//   blit               opaque copy                          (opaque put, screen_copy_rect)
// BM_peer_runner draws the real runner (bench_scene.h) the peer's way, beside frame_bench.cpp's pieces.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_scene.h"
#include "gfx/block.h"
#include "gfx/palette.h"
#include "tables/tables.h"

namespace {

// The four helpers below feed only the peer's benchmarks, which exist when the peer is installed.

// gfx_bench.cpp's bench_block, the scene's figure (bench_scene.h), as w * h row-major bytes.
[[maybe_unused]] std::vector<uint8_t> oval_pixels(int w, int h, bool holes) {
    Block* b = bench_scene::made_sprite(w, h, 0, holes);
    std::vector<uint8_t> p(block_pixels(b), block_pixels(b) + static_cast<size_t>(w) * static_cast<size_t>(h));
    block_free(b);
    return p;
}

// gfx_bench.cpp's surface contents and 64 KiB mixing table.
[[maybe_unused]] uint8_t surface_byte(size_t i) { return static_cast<uint8_t>(i * 13); }
[[maybe_unused]] uint8_t mixing_byte(size_t i) { return static_cast<uint8_t>((i >> 8) / 2 + (i & 255) / 2); }

[[maybe_unused]] Palette ramps_palette() { return bench_scene::ramps_palette(); }  // tables_bench.cpp's palette

// ---- memcpy baselines -------------------------------------------------------------------------
// Sizes reach memcpy through DoNotOptimize, so that GCC cannot turn a constant-size copy into an
// inline `rep movs`: the drawing code copies runtime sizes too.

void BM_base_memcpy(benchmark::State& state) {
    size_t n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> src(n, 7), dst(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(n);
        std::memcpy(dst.data(), src.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_base_memcpy)->Arg(64000);

// The same copy from a source range(1) bytes past a 64-byte boundary: a Block's pixels start 4 bytes
// into its allocation, so the frame put reads from such an address.
void BM_base_memcpy_offset(benchmark::State& state) {
    size_t n = static_cast<size_t>(state.range(0));
    const size_t offset = static_cast<size_t>(state.range(1));
    std::vector<uint8_t> src(n + 64 + offset, 7), dst(n);
    const auto base = reinterpret_cast<uintptr_t>(src.data());
    const uint8_t* from = src.data() + ((64 - base % 64) % 64) + offset;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n);
        std::memcpy(dst.data(), from, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_base_memcpy_offset)->Args({64000, 0})->Args({64000, 4});

// h rows of w bytes from a packed w-wide source to (x, y) of a 320x200 surface: the bytes a sprite
// put of that size moves, one memcpy a row. The position is that of the drawing benchmarks.
void BM_base_memcpy_rows(benchmark::State& state) {
    size_t w = static_cast<size_t>(state.range(0));
    const size_t h = static_cast<size_t>(state.range(1));
    const size_t at = static_cast<size_t>(state.range(2) * 320 + state.range(3));
    std::vector<uint8_t> src(w * h, 7), surface(64000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(w);
        const uint8_t* s = src.data();
        uint8_t* d = surface.data() + at;
        for (size_t r = 0; r < h; ++r, s += w, d += 320) std::memcpy(d, s, w);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w * h));
}
// Args: width, height, row, column.
BENCHMARK(BM_base_memcpy_rows)
    ->Args({48, 112, 50, 120})   // the sprite of the drawing benchmarks
    ->Args({48, 112, 0, 0})      // a 320x200 picture shrunk to 48x112 at (0, 0)
    ->Args({56, 112, 50, 120})   // the runner's body
    ->Args({56, 14, 158, 120})   // the runner's shadow
    ->Args({72, 8, 8, 0})        // the table build's progress line, 9 characters of 8x8
    ->Args({320, 200, 0, 0});    // a whole frame row by row

// Three whole-frame copies between four images: the budget of one streetsync frame.
void BM_base_memcpy_3x64000(benchmark::State& state) {
    size_t n = 64000;
    std::vector<uint8_t> a(n, 1), b(n), c(n), d(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(n);
        std::memcpy(b.data(), a.data(), n);
        std::memcpy(c.data(), b.data(), n);
        std::memcpy(d.data(), c.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 3 * 64000);
}
BENCHMARK(BM_base_memcpy_3x64000);

}  // namespace

#ifdef STREET_HAVE_ALLEGRO
// The peer's header last: its macros would clash with names of the standard library.
#include <allegro.h>

namespace {

// Started lazily with no system driver: memory bitmaps only, no display, no input.
bool peer_start() {
    static const bool ok = [] {
        if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return false;
        set_color_depth(8);
        return true;
    }();
    return ok;
}

struct BitmapDeleter {
    void operator()(BITMAP* b) const {
        if (b) destroy_bitmap(b);
    }
};
using BitmapPtr = std::unique_ptr<BITMAP, BitmapDeleter>;

BitmapPtr peer_bitmap(int w, int h, const std::vector<uint8_t>& pixels) {
    BitmapPtr b(create_bitmap_ex(8, w, h));
    if (!b) return b;
    for (int y = 0; y < h; ++y) std::memcpy(b->line[y], pixels.data() + static_cast<size_t>(y * w), static_cast<size_t>(w));
    return b;
}

BitmapPtr peer_surface() {
    std::vector<uint8_t> p(64000);
    for (size_t i = 0; i < p.size(); ++i) p[i] = surface_byte(i);
    return peer_bitmap(320, 200, p);
}

COLOR_MAP& peer_mixing_map() {
    static COLOR_MAP* map = [] {
        auto* m = new COLOR_MAP;
        for (size_t i = 0; i < 65536; ++i) m->data[i >> 8][i & 255] = mixing_byte(i);
        return m;
    }();
    return *map;
}

void peer_palette(const Palette& ours, PALETTE pal) {
    for (int i = 0; i < 256; ++i) {
        pal[i].r = ours.bytes[3 * i];  // both hold 6-bit DAC values 0..63
        pal[i].g = ours.bytes[3 * i + 1];
        pal[i].b = ours.bytes[3 * i + 2];
        pal[i].filler = 0;
    }
}

bool peer_ready(benchmark::State& state) {
    if (peer_start()) return true;
    state.SkipWithError("the peer library did not start");
    return false;
}

enum class Sprite { DRAW, LIT, TRANS, CHARACTER };

// The 48x112 sprite at (120, 50) of a 320x200 surface, as gfx_bench draws ours.
void BM_peer_sprite(benchmark::State& state) {
    if (!peer_ready(state)) return;
    const auto kind = static_cast<Sprite>(state.range(0));
    BitmapPtr surface = peer_surface();
    BitmapPtr sprite = peer_bitmap(48, 112, oval_pixels(48, 112, true));
    color_map = &peer_mixing_map();
    for (auto _ : state) {
        switch (kind) {
            case Sprite::DRAW: draw_sprite(surface.get(), sprite.get(), 120, 50); break;
            case Sprite::LIT: draw_lit_sprite(surface.get(), sprite.get(), 120, 50, 128); break;
            case Sprite::TRANS: draw_trans_sprite(surface.get(), sprite.get(), 120, 50); break;
            case Sprite::CHARACTER: draw_character_ex(surface.get(), sprite.get(), 120, 50, 15, -1); break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 48 * 112);
    static const char* names[] = {"draw_sprite", "draw_lit_sprite", "draw_trans_sprite (also rewrites where the sprite is 0)",
                                  "draw_character_ex"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_peer_sprite)->DenseRange(0, 3);

// The runner of the frame benchmarks (bench_scene.h) drawn the peer's way onto the street, frames
// cycling as in frame_bench.cpp's pieces: 0 the body with draw_sprite, 1 the body with
// draw_trans_sprite through the scene's own translucency table, 2 the shadow with draw_lit_sprite
// through a map whose light row is the scene's shadow table. Body at (120, 50), shadow at (120, 158).
void BM_peer_runner(benchmark::State& state) {
    if (!peer_ready(state)) return;
    Palette palette{};
    Block* sprites[200] = {};
    Block* street = nullptr;
    const bench_scene::Loaded got = bench_scene::load(palette, sprites, street);
    std::vector<BitmapPtr> frames;
    auto map = std::make_unique<COLOR_MAP>();
    BitmapPtr surface;
    if (got.error.empty()) {
        for (int f = 0; f < bench_scene::FRAMES + bench_scene::SHADOW_FIRST; ++f) {
            const int w = block_width(sprites[f]), h = block_height(sprites[f]);
            const uint8_t* p = block_pixels(sprites[f]);
            frames.push_back(peer_bitmap(w, h, std::vector<uint8_t>(p, p + w * h)));
        }
        const uint8_t* s = block_pixels(street);
        surface = peer_bitmap(320, 200, std::vector<uint8_t>(s, s + 64000));
        std::vector<uint8_t> trans(TRANSLUCENCY_TABLE_SIZE);
        translucency_table_compute(palette, trans.data());
        uint8_t shadow[256];
        shadow_table_build(palette, shadow);
        const int kind = static_cast<int>(state.range(0));
        for (size_t i = 0; i < 65536; ++i)
            map->data[i >> 8][i & 255] = kind == 2 ? shadow[i & 255] : trans[i];
    }
    sprites_free(SpriteSet(sprites), 0, 199);
    block_free(street);
    if (!got.error.empty()) {
        state.SkipWithError(got.error.c_str());
        return;
    }
    color_map = map.get();
    const int kind = static_cast<int>(state.range(0));
    int f = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        BITMAP* body = frames[static_cast<size_t>(f)].get();
        BITMAP* shadow = frames[static_cast<size_t>(f + bench_scene::SHADOW_FIRST)].get();
        switch (kind) {
            case 0: draw_sprite(surface.get(), body, 120, 50); pixels += body->w * body->h; break;
            case 1: draw_trans_sprite(surface.get(), body, 120, 50); pixels += body->w * body->h; break;
            default: draw_lit_sprite(surface.get(), shadow, 120, 158, 128); pixels += shadow->w * shadow->h; break;
        }
        f = f == bench_scene::FRAMES - 1 ? 0 : f + 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(pixels);
    static const char* names[] = {"body, draw_sprite", "body, draw_trans_sprite (also rewrites where the sprite is 0)",
                                  "shadow, draw_lit_sprite"};
    state.SetLabel(std::string(names[kind]) + ", " + got.source);
}
BENCHMARK(BM_peer_runner)->DenseRange(0, 2);

// A block of range(0) x range(1) over (0, 0)..(range(2)-1, range(3)-1); range(4): 1 masked
// (stretch_sprite), 0 opaque (stretch_blit).
void BM_peer_stretch(benchmark::State& state) {
    if (!peer_ready(state)) return;
    const int bw = static_cast<int>(state.range(0)), bh = static_cast<int>(state.range(1));
    const int dw = static_cast<int>(state.range(2)), dh = static_cast<int>(state.range(3));
    const bool masked = state.range(4) != 0;
    BitmapPtr surface = peer_surface();
    BitmapPtr sprite = peer_bitmap(bw, bh, oval_pixels(bw, bh, true));
    for (auto _ : state) {
        if (masked)
            stretch_sprite(surface.get(), sprite.get(), 0, 0, dw, dh);
        else
            stretch_blit(sprite.get(), surface.get(), 0, 0, bw, bh, 0, 0, dw, dh);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * dw * dh);
    state.SetLabel(masked ? "stretch_sprite" : "stretch_blit");
}
BENCHMARK(BM_peer_stretch)
    ->Args({48, 112, 320, 200, 1})
    ->Args({320, 200, 48, 112, 1})
    ->Args({48, 112, 320, 200, 0})
    ->Args({320, 200, 48, 112, 0});

// A whole 320x200 bitmap onto another, opaque.
void BM_peer_blit(benchmark::State& state) {
    if (!peer_ready(state)) return;
    BitmapPtr surface = peer_surface();
    BitmapPtr frame = peer_bitmap(320, 200, oval_pixels(320, 200, false));
    for (auto _ : state) {
        blit(frame.get(), surface.get(), 0, 0, 0, 0, 320, 200);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
    state.SetLabel("blit");
}
BENCHMARK(BM_peer_blit);

// The table build's progress line in the peer's own 8x8 font, opaque, at (0, 8).
void BM_peer_text_progress(benchmark::State& state) {
    if (!peer_ready(state)) return;
    BitmapPtr surface = peer_surface();
    int colour = 0;
    for (auto _ : state) {
        textprintf_ex(surface.get(), font, 0, 8, 15, 0, "Color %03d", colour);
        colour = (colour + 1) & 255;
        benchmark::ClobberMemory();
    }
    state.SetLabel("textprintf_ex");
}
BENCHMARK(BM_peer_text_progress);

// The peer's translucency table on one thread: range(0) 1 through an RGB map (create_rgb_table then
// create_trans_table, the peer's usual way; the map's 5-bit cells make it approximate), 0 through
// its exact nearest-colour search (create_trans_table with no RGB map).
void BM_peer_trans_table(benchmark::State& state) {
    if (!peer_ready(state)) return;
    const bool with_rgb_map = state.range(0) != 0;
    PALETTE pal;
    peer_palette(ramps_palette(), pal);
    auto rgb = std::make_unique<RGB_MAP>();
    auto trans = std::make_unique<COLOR_MAP>();
    for (auto _ : state) {
        if (with_rgb_map) {
            create_rgb_table(rgb.get(), pal, nullptr);
            rgb_map = rgb.get();
        } else {
            rgb_map = nullptr;
        }
        create_trans_table(trans.get(), pal, 128, 128, 128, nullptr);
        benchmark::DoNotOptimize(trans->data[17][200]);
        benchmark::ClobberMemory();
    }
    rgb_map = nullptr;
    state.SetLabel(with_rgb_map ? "create_rgb_table + create_trans_table" : "create_trans_table, no rgb_map");
}
BENCHMARK(BM_peer_trans_table)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The peer's primitives on the shapes of draw_bench.cpp: 0 rectfill of 320x200, 1 a horizontal line
// of 320 pixels, 2 the line (0, 0)-(319, 199), 3 circlefill and 4 circle of radius 100 at (160, 120)
// of a 320x240 bitmap, 5 floodfill of the whole 320x200 bitmap, its colour alternating.
void BM_peer_primitive(benchmark::State& state) {
    if (!peer_ready(state)) return;
    const int kind = static_cast<int>(state.range(0));
    BitmapPtr surface(create_bitmap_ex(8, 320, kind == 3 || kind == 4 ? 240 : 200));
    clear_to_color(surface.get(), 2);
    int colour = 1;
    for (auto _ : state) {
        switch (kind) {
            case 0: rectfill(surface.get(), 0, 0, 319, 199, 7); break;
            case 1: line(surface.get(), 0, 100, 319, 100, 7); break;
            case 2: line(surface.get(), 0, 0, 319, 199, 7); break;
            case 3: circlefill(surface.get(), 160, 120, 100, 7); break;
            case 4: circle(surface.get(), 160, 120, 100, 7); break;
            default:
                floodfill(surface.get(), 160, 100, colour);
                colour = colour == 1 ? 2 : 1;
                break;
        }
        benchmark::ClobberMemory();
    }
    static const char* names[] = {"rectfill", "line, horizontal", "line", "circlefill", "circle", "floodfill"};
    state.SetLabel(names[kind]);
}
BENCHMARK(BM_peer_primitive)->DenseRange(0, 5);

}  // namespace
#endif
