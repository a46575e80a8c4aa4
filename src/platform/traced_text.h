#pragma once

#include <string>
#include <string_view>

namespace vesker::platform {

// Text from outside (the suite's requests, names and versions from the server, paths) as it
// goes into a trace line: a backslash is written "\\", a line end "\n" or "\r", a tab "\t",
// any other control character (and DEL) "\xNN". The text thus stays on its one line, cannot
// pose as a line of its own, and reads back unambiguously.
std::string TracedText(std::string_view text);

}  // namespace vesker::platform
