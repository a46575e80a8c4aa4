#pragma once

#include <string_view>

namespace vesker::fuzz {

// Ends the run when a property of the code under test does not hold: the message goes to the
// standard error the process started with (the fuzzer may have closed the one the code traces
// to), then abort() makes libFuzzer keep the input as a crash.
[[noreturn]] void FailCheck(const char* condition, const char* file, int line);

// True when the text is well-formed UTF-8; zero bytes count as characters.
bool IsUtf8(std::string_view text);

}  // namespace vesker::fuzz

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::vesker::fuzz::FailCheck(#condition, __FILE__, __LINE__))
