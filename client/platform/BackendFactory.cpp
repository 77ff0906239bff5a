// Chooses the backend of an application: headless, or the window of the installed window opener.
#include "platform/Application.h"
#include "platform/Backend.h"
#include "platform/HeadlessBackend.h"
#include "platform/Log.h"
#include "platform/sdl/SdlRaster.h"

namespace rv {

namespace {
WindowOpener g_windowOpener = nullptr;
TtfMetrics g_ttfMetrics;
}  // namespace

void SetWindowOpener(WindowOpener opener) {
    g_windowOpener = opener;
}

std::unique_ptr<Backend> CreateBackend(const AppOptions& options) {
    // Text is measured with the real fonts in every mode, so layout is the same headless and in a window.
    if (FontCache::Get().Ready()) TextMetrics::Set(&g_ttfMetrics);
    if (options.headless) return std::make_unique<HeadlessBackend>();
    if (!g_windowOpener) {
        Log::Error("This program has no window backend");
        return nullptr;
    }
    return g_windowOpener(options);
}

}  // namespace rv
