#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vesker::test {

// Archives that minizip's writer cannot make: those of other tools (ZIP64 from Python's zipfile
// and from Info-ZIP zip) and hostile ones, made by tests/update/zips/make_zip.py (its KINDS
// name and describe them). Each of `files` (entry name, path of its content) is added first,
// with mode 0755; "data/…" entries of the kind follow, of about `mib` MiB.
struct ScriptZip {
    std::string kind;
    double mib = 1;
    std::vector<std::pair<std::string, std::string>> files;
};

enum class ScriptZipResult { Made, ToolMissing, Failed };

ScriptZipResult MakeScriptZip(const ScriptZip& zip, const std::string& path);

}  // namespace vesker::test
