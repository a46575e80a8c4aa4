/*
 * Finds sanitizer reports in a child's captured standard error and turns one into a non-fatal
 * gtest failure. ExpectNoSanitizerReport reads the file and passes its text to SanitizerReportIn.
 */
#include "support/sanitizer_report.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/scratch_folder.h"

namespace vesker::test {

namespace {

// The first line of every report: "==PID==ERROR: AddressSanitizer: …", "==PID==ERROR:
// LeakSanitizer: …", "FILE:LINE:COLUMN: runtime error: …".
constexpr std::string_view kReportStarts[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                              ": runtime error: "};

}  // namespace

std::string SanitizerReportIn(std::string_view output) {
    std::size_t first = std::string_view::npos;
    // npos is the largest size_t, so a marker that is absent never wins the minimum.
    for (const std::string_view start : kReportStarts) first = std::min(first, output.find(start));
    if (first == std::string_view::npos) return {};
    // Goes back to the start of the line so the "==PID==" or "FILE:LINE:COLUMN" prefix is kept.
    // For "x\n==7==ERROR: AddressSanitizer", first is 7, lineStart is 1, and the report starts at
    // 2.
    const std::size_t lineStart = output.rfind('\n', first);
    return std::string(output.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1));
}

void ExpectNoSanitizerReport(const std::string& program, const std::string& outputPath) {
    const std::string report = SanitizerReportIn(ReadTextFile(outputPath));
    // ADD_FAILURE records the failure but lets the test go on.
    if (!report.empty()) ADD_FAILURE() << "a sanitizer reported a finding in " << program << ":\n" << report;
}

}  // namespace vesker::test
