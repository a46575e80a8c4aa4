#include "platform/trace.h"

#include <cstdio>
#include <string>

namespace vesker::platform {

void Trace(std::string_view line) {
    if (line.ends_with("\r\n")) line.remove_suffix(2);
    else if (line.ends_with('\n')) line.remove_suffix(1);
    std::string text(line);
    text += '\n';
    // One fwrite per line: stdio locks the stream per call, so lines from threads never mix.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace vesker::platform
