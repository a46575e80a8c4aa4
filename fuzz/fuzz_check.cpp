/*
 * Reports failed fuzz checks and tests text for well-formed UTF-8. FailCheck writes a single
 * message line to a copy of standard error taken at static initialisation, then aborts. IsUtf8
 * runs GLib's validator over the text piece by piece, stepping over each zero byte it stops at.
 */
#include "fuzz_check.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vesker::fuzz {

namespace {

// Taken before main, so before libFuzzer's -close_fd_mask closes descriptor 2.
const int reportFd = dup(STDERR_FILENO);

}  // namespace

void FailCheck(const char* condition, const char* file, int line) {
    const std::string message =
        std::string("fuzz check failed: ") + condition + " (" + file + ":" + std::to_string(line) + ")\n";
    const int fd = reportFd >= 0 ? reportFd : STDERR_FILENO;
    if (write(fd, message.data(), message.size()) < 0) std::perror("write");
    std::abort();
}

bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        const gchar* end = nullptr;
        if (g_utf8_validate_len(text.data(), text.size(), &end)) return true;
        const auto good = static_cast<std::size_t>(end - text.data());
        // GLib's validator rejects any zero byte, so a stop on one means "skip and go on". For
        // "a\0b" it stops at 1, and the rest "b" then validates. A stop on any other byte, such as
        // a leading 0xFF, means malformed text.
        if (text[good] != '\0') return false;
        text.remove_prefix(good + 1);
    }
    return true;
}

}  // namespace vesker::fuzz
