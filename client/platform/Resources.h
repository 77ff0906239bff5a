// Resources found by name under the asset folder: text files, screen templates, fonts, images, and pictures
// that the game draws by code and registers by name. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Graphic.h"

namespace rv {

class Resources {
public:
    // The asset folder: $RUVAK_ASSETS, else the folder the build configured.
    static std::string Root();
    static void SetRoot(std::string root);
    // Folders searched before the asset folder (tests add their fixtures this way).
    static void AddSearchRoot(std::string dir) { extraRoots_.insert(extraRoots_.begin(), std::move(dir)); }
    static void ClearSearchRoots() { extraRoots_.clear(); }

    // The file for a resource name ("Files/Languages/English", "screens/Login"), trying each extension in
    // turn ("" = the name as it is). None when no such file exists or the name leaves the asset folder.
    static std::optional<std::string> Find(const std::string& name, const std::vector<std::string>& exts = {""});
    static std::optional<std::string> ReadText(const std::string& name, const std::vector<std::string>& exts = {""});

    // Pictures by name: registered ones first (drawn by code), then image files under images/.
    static void RegisterSprite(const std::string& name, SpritePtr sprite);
    // A maker runs on the first request for any name that starts with `prefix`.
    static void RegisterSpriteMaker(const std::string& prefix, std::function<SpritePtr(const std::string&)> maker);
    static SpritePtr GetSprite(const std::string& name);
    static void ClearSprites();

private:
    static inline std::string root_;
    static inline std::vector<std::string> extraRoots_;
    static inline std::map<std::string, SpritePtr> sprites_;
    static inline std::vector<std::pair<std::string, std::function<SpritePtr(const std::string&)>>> makers_;
};

// Image files: decode from a file or memory, encode PNG or JPEG, with the image library that the program
// installed (programs that show or send pictures: UseSdlMedia). Without one nothing is decoded and nothing
// is written, so that headless tools need no image library.
namespace ImageCodec {
class Library {
public:
    virtual ~Library() = default;
    virtual std::shared_ptr<Bitmap> LoadFile(const std::string& path) const = 0;
    virtual std::shared_ptr<Bitmap> Decode(const std::string& bytes) const = 0;
    virtual bool SavePng(const Bitmap& bmp, const std::string& path) const = 0;
    virtual std::string EncodePng(const Bitmap& bmp) const = 0;
    virtual std::string EncodeJpeg(const Bitmap& bmp, int quality) const = 0;
};
// Process-wide; none uninstalls.
void Install(const Library* library);

std::shared_ptr<Bitmap> LoadFile(const std::string& path);
std::shared_ptr<Bitmap> Decode(const std::string& bytes);
bool SavePng(const Bitmap& bmp, const std::string& path);
std::string EncodePng(const Bitmap& bmp);
std::string EncodeJpeg(const Bitmap& bmp, int quality = 85);
}  // namespace ImageCodec

}  // namespace rv
