#pragma once

#include <string_view>

namespace vesker {

// The updater's version order: two version texts compared as plain byte strings, left to
// right by unsigned byte value, a prefix being the smaller. Dotted parts are not numbers:
// "2.1.10" comes before "2.1.9" and "3.0" before "3.0.0".
bool IsNewerVersion(std::string_view offered, std::string_view known);

}  // namespace vesker
