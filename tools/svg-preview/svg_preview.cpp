// Renders the game's SVG sprites through SDL2_image (the same nanosvg path the game
// uses), checks them against assets/sprites/manifest.json and writes PNG contact sheets.
//
//   svg_preview check  [sprite dir]                 validate files and manifest, exit 1 on faults
//   svg_preview sheet  [sprite dir] out.png [prefix] contact sheet of all (or prefix-matching) sprites
//   svg_preview car    [sprite dir] out.png          every paint/wheel/spoiler/exhaust on the assembled car
//   svg_preview stack  [sprite dir] out.png a b ...  layers bottom-aligned on the first one (parallax check)
//   svg_preview one    [sprite dir] name out.png [scale]  one sprite, enlarged
//
// Build: g++ -std=c++20 -O1 svg_preview.cpp -o svg_preview $(pkg-config --cflags --libs sdl2 SDL2_image)
#include <SDL.h>
#include <SDL_image.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Turns SVG sprites into 32-bit surfaces and either tests them against the manifest or paints them
// on a checkered canvas that is saved as a PNG. main picks one mode, and that mode's return value
// becomes the exit code. All modes load through loadSvg, whose caller owns the surface and has to
// free it; check and car also read the manifest. JSON errors that a mode does not handle travel as
// exceptions to main, which turns them into exit code 1. Manifest sizes and positions are in
// units, converted here at 100 pixels each, so a width of 1.28 means 128 pixels.
constexpr double kPixelsPerUnit = 100.0;

// Pairs a loaded surface with its file stem. Nothing frees the surface automatically; sheet does
// so once it has drawn it.
struct Sprite {
    std::string name;
    SDL_Surface* surface = nullptr;
};

// A file that cannot be opened gives an empty string and no error. For the manifest this surfaces
// one step later, because json::parse throws on empty text.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The conversion to ARGB8888 fixes the pixel layout, and checkSprites relies on it when it reads
// alpha from the top byte. Null means that loading or converting failed.
SDL_Surface* loadSvg(const fs::path& path) {
    SDL_Surface* raw = IMG_Load(path.string().c_str());
    if (!raw) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    return argb;
}

json loadManifest(const fs::path& dir) {
    return json::parse(readFile(dir / "manifest.json"));
}

// nanosvg silently skips what it cannot draw, so the forbidden features are caught by text.
int checkSprites(const fs::path& dir) {
    int faults = 0;
    // Faults are counted and printed without stopping, so one run reports as many as it can.
    auto fault = [&](const std::string& what) {
        std::fprintf(stderr, "FAULT %s\n", what.c_str());
        ++faults;
    };
    json manifest;
    try {
        manifest = loadManifest(dir);
    } catch (const std::exception& e) {
        // Without a readable manifest there is nothing to compare with, so the check ends here.
        fault(std::string("manifest.json: ") + e.what());
        return 1;
    }
    const json& sprites = manifest.at("sprites");
    // Used as a set of the file names the manifest mentions, for the reverse check after the loop.
    std::map<std::string, bool> listed;
    for (const auto& [name, entry] : sprites.items()) {
        const std::string file = entry.value("file", "");
        listed[file] = true;
        for (const char* key : {"file", "size", "pivot", "about"})
            if (!entry.contains(key)) fault(name + ": manifest entry lacks \"" + key + "\"");
        if (file != name + ".svg") fault(name + ": file name should be " + name + ".svg");
        const fs::path path = dir / file;
        if (!fs::exists(path)) {
            fault(name + ": missing file " + file);
            continue;
        }
        const std::string text = readFile(path);
        // A plain substring search: "href" also catches "xlink:href", and a match inside an XML
        // comment counts as well.
        for (const char* banned : {"<text", "<use", "<filter", "<mask", "<clipPath", "<style", "<image",
                                   "href", "rgba(", "<pattern", "<symbol", "<foreignObject"})
            if (text.find(banned) != std::string::npos) fault(file + ": uses " + banned);
        // An entry with "large": true is exempt from the size limit of 12000 bytes.
        if (text.size() > 12000 && !entry.value("large", false))
            fault(file + ": " + std::to_string(text.size()) + " bytes, keep sprites small");
        SDL_Surface* s = loadSvg(path);
        if (!s) {
            fault(file + ": IMG_Load failed: " + IMG_GetError());
            continue;
        }
        const double w = entry.at("size").at(0).get<double>(), h = entry.at("size").at(1).get<double>();
        // Rounding matters because the product may fall just short: 0.29 * 100 is 28.999… in a
        // double and has to count as 29.
        if (std::lround(w * kPixelsPerUnit) != s->w || std::lround(h * kPixelsPerUnit) != s->h)
            fault(file + ": renders " + std::to_string(s->w) + "x" + std::to_string(s->h) +
                  " px, manifest size needs " + std::to_string(std::lround(w * kPixelsPerUnit)) + "x" +
                  std::to_string(std::lround(h * kPixelsPerUnit)));
        // An all-transparent result means nanosvg dropped every shape.
        bool drawn = false;
        SDL_LockSurface(s);
        for (int y = 0; y < s->h && !drawn; ++y) {
            // pitch is the row length in bytes and may include padding, so the row start is
            // computed on a byte pointer before the cast to pixels.
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x)
                if (row[x] >> 24) { drawn = true; break; }
        }
        SDL_UnlockSurface(s);
        if (!drawn) fault(file + ": renders fully transparent");
        // The pivot is a fraction of the sprite's size, with y counted from the bottom, as place
        // uses it.
        const double px = entry.at("pivot").at(0).get<double>(), py = entry.at("pivot").at(1).get<double>();
        if (px < 0 || px > 1 || py < 0 || py > 1) fault(name + ": pivot outside 0..1");
        SDL_FreeSurface(s);
    }
    // The reverse direction: an SVG in the folder that no entry names is a fault too. Subfolders
    // are not searched.
    for (const auto& f : fs::directory_iterator(dir))
        if (f.path().extension() == ".svg" && !listed.count(f.path().filename().string()))
            fault(f.path().filename().string() + ": not in manifest.json");
    // The first number counts manifest entries, not files on disk.
    std::printf("%zu sprites checked, %d fault(s)\n", sprites.size(), faults);
    return faults ? 1 : 0;
}

// The pattern makes transparent areas visible in the saved picture. Cells that reach past the
// right or lower edge are clipped by SDL_FillRect.
void fillChecker(SDL_Surface* s, int cell) {
    for (int y = 0; y < s->h; y += cell)
        for (int x = 0; x < s->w; x += cell) {
            SDL_Rect r{x, y, cell, cell};
            const bool dark = ((x / cell) + (y / cell)) % 2;
            SDL_FillRect(s, &r, dark ? SDL_MapRGB(s->format, 190, 200, 210) : SDL_MapRGB(s->format, 225, 230, 236));
        }
}

// Scales by the smallest of the three limits, which keeps the aspect ratio, and centres the
// result. A 304x152 sprite in a 152x152 box with maxZoom 1 gets k = 0.5, so it is drawn 152x76, 38
// pixels below the top of the box.
void blitFit(SDL_Surface* src, SDL_Surface* dst, SDL_Rect box, double maxZoom) {
    const double k = std::min({maxZoom, double(box.w) / src->w, double(box.h) / src->h});
    SDL_Rect r{0, 0, int(src->w * k), int(src->h * k)};
    r.x = box.x + (box.w - r.w) / 2;
    r.y = box.y + (box.h - r.h) / 2;
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
    SDL_BlitScaled(src, nullptr, dst, &r);
}

// An empty prefix takes all sprites in small cells at no more than their own size. The prefix "+"
// also takes all, but with the large cells and the zoom of up to 3 that a real prefix gets.
int sheet(const fs::path& dir, const std::string& out, const std::string& prefix) {
    std::vector<Sprite> sprites;
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(dir))
        if (f.path().extension() == ".svg" && (prefix == "+" || f.path().filename().string().rfind(prefix, 0) == 0))
            files.push_back(f.path());
    // A directory iterator promises no order, so sorting keeps the cell numbers the same from run
    // to run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        SDL_Surface* s = loadSvg(f);
        if (!s) std::fprintf(stderr, "cannot load %s: %s\n", f.c_str(), IMG_GetError());
        else sprites.push_back({f.stem().string(), s});
    }
    // If nothing could be loaded, no picture is written.
    if (sprites.empty()) return 1;
    const int cell = prefix.empty() ? 160 : 240, cols = prefix.empty() ? 10 : 6;
    // Division rounded up: 23 sprites in 10 columns give (23 + 9) / 10 = 3 rows.
    const int rows = int(sprites.size() + cols - 1) / cols;
    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, cols * cell, rows * cell, 32, SDL_PIXELFORMAT_ARGB8888);
    fillChecker(canvas, 16);
    for (size_t i = 0; i < sprites.size(); ++i) {
        const int c = int(i) % cols, r = int(i) / cols;
        // The sheet carries no text, so this list is what links a cell to its sprite name.
        std::printf("%2zu (row %d col %d) %s %dx%d\n", i, r, c, sprites[i].name.c_str(), sprites[i].surface->w,
                    sprites[i].surface->h);
        blitFit(sprites[i].surface, canvas, {c * cell + 4, r * cell + 4, cell - 8, cell - 8}, prefix.empty() ? 1.0 : 3.0);
        SDL_FreeSurface(sprites[i].surface);
    }
    IMG_SavePNG(canvas, out.c_str());
    SDL_FreeSurface(canvas);
    return 0;
}

// Places one sprite by its manifest pivot so that the pivot lands on world point (wx, wy).
void place(const fs::path& dir, const json& sprites, const std::string& name, SDL_Surface* dst, double wx,
           double wy, double originX, double originY) {
    // A name missing from the manifest, or a file that does not load, leaves the part out and the
    // rest of the car is still drawn.
    if (!sprites.contains(name)) return;
    const json& e = sprites.at(name);
    SDL_Surface* s = loadSvg(dir / e.at("file").get<std::string>());
    if (!s) return;
    const double px = e.at("pivot").at(0).get<double>(), py = e.at("pivot").at(1).get<double>();
    // World y points up and surface y down, so wy is subtracted and the pivot is measured from the
    // top as 1 - py. With origin (150, 150), world point (0.5, 0.2), pivot (0.5, 0.5) and a 100x40
    // sprite, the top left corner is x = 150 + 50 - 50 = 150 and y = 150 - 20 - 20 = 110.
    SDL_Rect r{int(std::lround(originX + wx * kPixelsPerUnit - px * s->w)),
               int(std::lround(originY - wy * kPixelsPerUnit - (1 - py) * s->h)), s->w, s->h};
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(s, nullptr, dst, &r);
    SDL_FreeSurface(s);
}

void drawCar(const fs::path& dir, const json& manifest, SDL_Surface* dst, double ox, double oy, int paint,
             int wheels, int spoiler, int exhaust) {
    const json& sprites = manifest.at("sprites");
    const json& layout = manifest.at("carLayout");
    // The slot gives the position from carLayout and the name gives the sprite, so all variants of
    // a part share one mounting point.
    auto part = [&](const char* slot, const std::string& name) {
        const json& at = layout.at(slot);
        place(dir, sprites, name, dst, at.at(0).get<double>(), at.at(1).get<double>(), ox, oy);
    };
    // Back to front, as the car prefab sorts them.
    if (exhaust > 0) part("exhaust", "car_exhaust_" + std::to_string(exhaust));
    // For spoiler and exhaust 0 means none, while paint and wheels start at 0 with a real sprite.
    if (spoiler > 0) part("spoiler", "car_spoiler_" + std::to_string(spoiler));
    part("topbox", "car_topbox_paint" + std::to_string(paint));
    part("chassis", "car_chassis");
    part("frontWheel", "car_wheel_" + std::to_string(wheels));
    part("backWheel", "car_wheel_" + std::to_string(wheels));
}

int car(const fs::path& dir, const std::string& out) {
    const json manifest = loadManifest(dir);
    // Cell size in pixels; the car's origin sits at (150, 150) within each cell.
    const int cw = 300, ch = 220;
    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, cw * 4, ch * 4, 32, SDL_PIXELFORMAT_ARGB8888);
    fillChecker(canvas, 20);
    // Row 0: the four paints; rows 1-3: wheels, spoilers, exhausts on varying paints.
    for (int i = 0; i < 4; ++i) {
        drawCar(dir, manifest, canvas, i * cw + 150, 0 * ch + 150, i, 0, 0, 0);
        // There are three wheel variants for four columns, so the last column shows wheel 0 again.
        drawCar(dir, manifest, canvas, i * cw + 150, 1 * ch + 150, i, i % 3, 0, 0);
        drawCar(dir, manifest, canvas, i * cw + 150, 2 * ch + 150, (i + 1) % 4, 0, i, 0);
        // Mixed sets, with spoilers running down as exhausts run up: column 0 has paint 2, wheel
        // 1, spoiler 3 and no exhaust, column 3 has paint 1, wheel 1, no spoiler and exhaust 3.
        drawCar(dir, manifest, canvas, i * cw + 150, 3 * ch + 150, (i + 2) % 4, (i + 1) % 3, 3 - i, i);
    }
    IMG_SavePNG(canvas, out.c_str());
    SDL_FreeSurface(canvas);
    return 0;
}

int one(const fs::path& dir, const std::string& name, const std::string& out, double scale) {
    SDL_Surface* s = loadSvg(dir / (name + ".svg"));
    if (!s) return 1;
    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, int(s->w * scale), int(s->h * scale), 32,
                                                         SDL_PIXELFORMAT_ARGB8888);
    fillChecker(canvas, 16);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    // Without a target rectangle the sprite is stretched over the whole canvas, which was already
    // sized by scale.
    SDL_BlitScaled(s, nullptr, canvas, nullptr);
    IMG_SavePNG(canvas, out.c_str());
    SDL_FreeSurface(s);
    SDL_FreeSurface(canvas);
    return 0;
}

// Layers sprites bottom-aligned on the first one's canvas, e.g. a level's parallax layers.
int stack(const fs::path& dir, const std::string& out, const std::vector<std::string>& names) {
    SDL_Surface* canvas = nullptr;
    for (const auto& name : names) {
        SDL_Surface* s = loadSvg(dir / (name + ".svg"));
        // A layer that does not load is skipped, so the canvas takes its size from the first one
        // that does. Later names are drawn over earlier ones.
        if (!s) continue;
        if (!canvas) {
            canvas = SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_ARGB8888);
            fillChecker(canvas, 16);
        }
        // Centred across and flush with the bottom. A layer larger than the canvas is clipped:
        // 1200x300 on 1000x400 lands at x = -100, y = 100.
        SDL_Rect r{(canvas->w - s->w) / 2, canvas->h - s->h, s->w, s->h};
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(s, nullptr, canvas, &r);
        SDL_FreeSurface(s);
    }
    if (!canvas) return 1;
    IMG_SavePNG(canvas, out.c_str());
    SDL_FreeSurface(canvas);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: svg_preview check|sheet|car|one [dir] ...\n");
        return 2;
    }
    // The hint has to be set before SDL_Init to take effect; no window is needed, since all
    // drawing goes to surfaces in memory.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // IMG_Init returns the formats that are ready, so the PNG bit is tested and not the whole
    // value.
    if (SDL_Init(0) != 0 || !(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG)) {
        std::fprintf(stderr, "SDL init failed: %s\n", SDL_GetError());
        return 2;
    }
    const std::string mode = argv[1];
    // The default folder serves check alone, because the other modes read their further arguments
    // from argv[3] on.
    const fs::path dir = argc > 2 ? argv[2] : "assets/sprites";
    // Stays 2 when no branch below runs, which sets wrong usage apart from faults found, which
    // give 1.
    int rc = 2;
    try {
        if (mode == "check") rc = checkSprites(dir);
        else if (mode == "sheet" && argc > 3) rc = sheet(dir, argv[3], argc > 4 ? argv[4] : "");
        else if (mode == "car" && argc > 3) rc = car(dir, argv[3]);
        else if (mode == "one" && argc > 4) rc = one(dir, argv[3], argv[4], argc > 5 ? std::atof(argv[5]) : 2.0);
        else if (mode == "stack" && argc > 4) rc = stack(dir, argv[3], std::vector<std::string>(argv + 4, argv + argc));
        else std::fprintf(stderr, "unknown mode or missing arguments\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        rc = 1;
    }
    IMG_Quit();
    SDL_Quit();
    return rc;
}
