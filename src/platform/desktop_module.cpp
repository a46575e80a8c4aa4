/*
 * Loads the desktop module at run time, once per process, and asks its entry for the window and
 * page hosts; it also tells whether the environment names a display.
 */
#include "platform/desktop_module.h"

#include <gmodule.h>

#include <cstdlib>

#include "platform/trace.h"

namespace vesker::platform {

namespace {

using CreateDesktopHosts = decltype(&vesker_create_desktop_hosts);

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    // A variable set to an empty string counts as unset.
    return value != nullptr && *value != '\0';
}

// The module's entry, or null (traced) when it cannot be loaded. The module stays loaded.
CreateDesktopHosts LoadEntry(const std::string& moduleFolder) {
    const std::string path = moduleFolder + kDesktopModuleFile;
    // Local binding keeps the module's symbols out of the global namespace.
    GModule* module = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
    if (module == nullptr) {
        Trace("#Dudu#desktop module not loaded: " + std::string(g_module_error()));
        return nullptr;
    }
    // Made resident so the hosts' code, which lives in the module, is never unloaded; the handle
    // is not kept.
    g_module_make_resident(module);
    gpointer entry = nullptr;
    if (!g_module_symbol(module, "vesker_create_desktop_hosts", &entry) || entry == nullptr) {
        Trace("#Dudu#desktop module not loaded: " + std::string(g_module_error()));
        return nullptr;
    }
    return reinterpret_cast<CreateDesktopHosts>(entry);
}

}  // namespace

bool DesktopDisplayIsSet() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

std::optional<DesktopHosts> LoadDesktopHosts(const std::string& moduleFolder, const std::string& programFolder) {
    // Loaded once: a module that failed once is not tried again.
    static const CreateDesktopHosts create = LoadEntry(moduleFolder);
    if (create == nullptr) return std::nullopt;
    DesktopHosts hosts;
    // False here means the module loaded but could not open a display.
    if (!create(programFolder.c_str(), &hosts)) {
        Trace("#Dudu#desktop display cannot be opened");
        return std::nullopt;
    }
    return hosts;
}

}  // namespace vesker::platform
