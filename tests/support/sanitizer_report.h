#pragma once

#include <string>
#include <string_view>

namespace vesker::test {

// The part of `output` (what a child process wrote to standard error) from the first line of a
// report by AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer on; empty when the
// output holds none.
std::string SanitizerReportIn(std::string_view output);

// Records a test failure, with the report, when the file at `outputPath` holds a sanitizer
// report of `program`. A child's finding thus fails its test even where the test looks at
// neither its exit code nor its output, or stops it on purpose later.
void ExpectNoSanitizerReport(const std::string& program, const std::string& outputPath);

}  // namespace vesker::test
