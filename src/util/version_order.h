#pragma once

#include <string_view>

namespace vesker {

// The updater's version order. A version text is cut at each "." into parts, compared left to
// right; a part that is missing counts as 0, so "3.0" and "3.0.0" are the same version.
// A part of decimal digits alone is a number ("10" comes after "9", "007" is 7, numbers of
// any length are compared whole); an empty part is 0. Any other part ("9b", "beta", " 1")
// comes after every number, and two such parts are compared by their bytes, unsigned, a prefix
// before the longer text. Texts that differ only in leading zeros or missing zero parts are
// the same version: neither is newer than the other.
bool IsNewerVersion(std::string_view offered, std::string_view known);

}  // namespace vesker
