#pragma once

#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace vesker::test {

// What a run of vesker-sign left behind.
struct SignToolRun {
    int exitCode = -1;  // -1 when a signal ended it
    std::string output;
    std::string errorOutput;
    long peakResidentKiB = 0;  // the child's own largest resident size
};

// Runs the built vesker-sign with `arguments` to its end, its standard output and standard error
// going to files in `folder`. One that has not ended within a minute is killed and fails the test.
SignToolRun RunSignTool(const std::vector<std::string>& arguments, const ScratchFolder& folder);

// `output` without its one line end; what is not exactly one line comes back as it is.
std::string OneLine(const std::string& output);

}  // namespace vesker::test
