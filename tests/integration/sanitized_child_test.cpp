// In the sanitizer build, a finding in a child process fails the test that started it, whether
// the test waits for the child's end or stops it.
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"

namespace vesker::test {
namespace {

using namespace std::chrono_literals;

// One parameter case: the probe's fault argument and a piece of the report text that the test's
// failure message must contain.
struct Fault {
    const char* name;
    const char* report;  // a part of the sanitizer's report
};

// gtest prints a parameter through this, so a failing case shows only the fault's name.
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

// Test names may hold letters, digits and underscores, so "heap-overflow" becomes "heap_overflow".
std::string PrintFault(const testing::TestParamInfo<Fault>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

class SanitizedChildTest : public testing::TestWithParam<Fault> {};

TEST_P(SanitizedChildTest, AChildThatEndsByItselfFailsTheTestWithTheReport) {
    ScratchFolder scratch;
    std::optional<int> status;
    // The probe is built and waited for inside the lambda, so every failure it reports falls
    // within EXPECT_NONFATAL_FAILURE; the status is kept for the checks that follow.
    const auto runProbe = [&] {
        ChildProcess probe(VESKER_SANITIZER_PROBE_PATH, {GetParam().name}, EnvironmentWith({}, {}),
                           scratch / "output.txt");
        status = probe.WaitForExit(30s);
    };
    // Passes only when exactly one nonfatal failure arises and its message holds the report text.
    EXPECT_NONFATAL_FAILURE(runProbe(), GetParam().report);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), VESKER_SANITIZER_EXIT_CODE) << "the sanitizers' own exit code";
}

// With --serve the probe waits for SIGTERM and commits its fault only then, so the report comes
// out while the test is stopping it.
TEST_P(SanitizedChildTest, AServerStoppedOnPurposeFailsTheTestWithTheReport) {
    int status = 0;
    const auto runProbe = [&] {
        ServerProcess probe(VESKER_SANITIZER_PROBE_PATH, {GetParam().name, "--serve"});
        // Stop gives the wait status, which is read with WIFEXITED and WEXITSTATUS below.
        status = probe.Stop(SIGTERM);
    };
    EXPECT_NONFATAL_FAILURE(runProbe(), GetParam().report);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), VESKER_SANITIZER_EXIT_CODE);
}

INSTANTIATE_TEST_SUITE_P(Faults, SanitizedChildTest,
                         testing::Values(Fault{"leak", "ERROR: LeakSanitizer: detected memory leaks"},
                                         Fault{"heap-overflow", "ERROR: AddressSanitizer: heap-buffer-overflow"},
                                         Fault{"use-after-free", "ERROR: AddressSanitizer: heap-use-after-free"},
                                         Fault{"signed-overflow", "runtime error: signed integer overflow"}),
                         PrintFault);

// The same two ways of running with "none": the probe must end with 0, and no failure is expected
// from either.
TEST(SanitizedChild, AChildWithoutAFindingEndsWithItsOwnCodeAndNoFailure) {
    ScratchFolder scratch;
    ChildProcess probe(VESKER_SANITIZER_PROBE_PATH, {"none"}, EnvironmentWith({}, {}), scratch / "output.txt");
    EXPECT_TRUE(ExitedWithZero(probe.WaitForExit(30s)));
    ServerProcess server(VESKER_SANITIZER_PROBE_PATH, {"none", "--serve"});
    const int status = server.Stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace vesker::test
