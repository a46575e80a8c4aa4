#pragma once

namespace vesker {

// Paths of the images compiled into the program.
inline constexpr const char* kIconResource = "/vesker/updater/icon.png";
inline constexpr const char* kCloseButtonResource = "/vesker/updater/close.png";
inline constexpr const char* kMinimiseButtonResource = "/vesker/updater/minimise.png";

// Makes the compiled-in images reachable under the paths above. Safe to call from any
// thread and any number of times; only the first call registers them.
void EnsureAppResources();

}  // namespace vesker
