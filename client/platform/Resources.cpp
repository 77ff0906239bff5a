/*
 * Turns resource names into files and pictures, and forwards image coding to the installed
 * library. Find maps a name to an existing path by trying folders and extensions; ReadText and
 * GetSprite build on it. GetSprite goes from the sprite map to the makers to image files, and
 * stores what the last two yield so that the next request ends at the map. Image files decode only
 * while ImageCodec has a library, which it holds in one process-wide pointer.
 */
#include "platform/Resources.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Log.h"

#ifndef RUVAK_ASSET_DIR
#define RUVAK_ASSET_DIR "client/assets"
#endif

namespace rv {
namespace fs = std::filesystem;

std::string Resources::Root() {
    if (!root_.empty()) return root_;
    // A variable that is set but empty counts as unset, so the configured folder still applies.
    if (const char* env = std::getenv("RUVAK_ASSETS"); env && *env) return env;
    return RUVAK_ASSET_DIR;
}

void Resources::SetRoot(std::string root) { root_ = std::move(root); }

std::optional<std::string> Resources::Find(const std::string& name, const std::vector<std::string>& exts) {
    // Names are relative and stay inside the asset folder.
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return std::nullopt;
    std::vector<std::string> roots = extraRoots_;
    roots.push_back(Root());
    // Folders are the outer loop, so an earlier folder wins whatever the extension: with {".png",
    // ".jpg"}, a.jpg in an extra root is found before a.png in the asset folder.
    for (auto& root : roots) {
        for (auto& ext : exts) {
            fs::path p = fs::path(root) / (name + ext);
            // With an error code, a path that cannot be examined counts as no match instead of
            // throwing, and the next candidate is tried.
            std::error_code ec;
            if (fs::is_regular_file(p, ec)) return p.string();
        }
    }
    return std::nullopt;
}

std::optional<std::string> Resources::ReadText(const std::string& name, const std::vector<std::string>& exts) {
    auto path = Find(name, exts);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Resources::RegisterSprite(const std::string& name, SpritePtr sprite) { sprites_[name] = std::move(sprite); }

void Resources::RegisterSpriteMaker(const std::string& prefix,
                                    std::function<SpritePtr(const std::string&)> maker) {
    makers_.emplace_back(prefix, std::move(maker));
}

SpritePtr Resources::GetSprite(const std::string& name) {
    if (auto it = sprites_.find(name); it != sprites_.end()) return it->second;
    for (auto& [prefix, maker] : makers_) {
        // Searching backwards from position 0 can match only at the start. A maker that returns
        // null passes the name on to later makers and then to the files.
        if (name.rfind(prefix, 0) == 0) {
            if (SpritePtr s = maker(name)) {
                sprites_[name] = s;
                return s;
            }
        }
    }
    if (auto path = Find("images/" + name, {".png", ".jpg", ""})) {
        if (auto bmp = ImageCodec::LoadFile(*path)) {
            auto s = std::make_shared<Sprite>(name, bmp);
            sprites_[name] = s;
            return s;
        }
    }
    return nullptr;
}

// Drops registered sprites along with cached ones. Makers stay and can draw their names again, but
// a sprite that came through RegisterSprite must be registered anew.
void Resources::ClearSprites() { sprites_.clear(); }

namespace ImageCodec {

namespace {
const Library* g_library = nullptr;

// Writing needs the library; the caller says what could not be written.
bool CanWrite() {
    if (!g_library) Log::Error("No image library in this program: pictures are not written");
    return g_library != nullptr;
}
}  // namespace

void Install(const Library* library) {
    // Kept without ownership: the library must outlive every codec call made while it is
    // installed.
    g_library = library;
}

std::shared_ptr<Bitmap> LoadFile(const std::string& path) {
    return g_library ? g_library->LoadFile(path) : nullptr;
}
std::shared_ptr<Bitmap> Decode(const std::string& bytes) {
    return g_library ? g_library->Decode(bytes) : nullptr;
}
bool SavePng(const Bitmap& bmp, const std::string& path) {
    return CanWrite() && g_library->SavePng(bmp, path);
}
std::string EncodePng(const Bitmap& bmp) {
    return CanWrite() ? g_library->EncodePng(bmp) : std::string();
}
std::string EncodeJpeg(const Bitmap& bmp, int quality) {
    return CanWrite() ? g_library->EncodeJpeg(bmp, quality) : std::string();
}

}  // namespace ImageCodec

}  // namespace rv
