/*
 * Stages an installed suite under a scratch folder for integration tests, then gives the updater
 * run there its environment and its results. The constructor lays out the folders and copies the
 * built updater and desktop module. It then writes the version file, both config files, an empty
 * registry file and two private folders; a failure in any step throws and leaves the object
 * unbuilt. Environment() points the updater at those files. SetterReports() and Trace() read back
 * what a run wrote, and the destructor checks the run's output for a sanitizer report.
 */
#include "integration/staged_suite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "support/child_process.h"
#include "support/sanitizer_report.h"

namespace vesker::test {

namespace {

namespace fs = std::filesystem;

// Paths of the freshly built binaries, defined by the build; the constructor copies them, so each
// staged suite runs its own copy rather than the build output.
constexpr const char* kBuiltUpdater = VESKER_UPDATER_PATH;
constexpr const char* kBuiltDesktopModule = VESKER_DESKTOP_MODULE_PATH;
constexpr const char* kSuiteVersionFile = "[WinVersion]\nPCVersNum=3.1.0.7\n";

// Variables that would give the updater a window or send its requests elsewhere.
const std::vector<std::string> kLeftOutVariables = {
    "DISPLAY", "WAYLAND_DISPLAY", "http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY", "SETTER_GO",
};

// Settings are pasted in as given, with no XML escaping, so each must already be valid XML text.
// The MOT setting appears only when offerInPlace is set and the publicKey element only when the
// key is non-empty; moreConfig goes just before the closing root tag. With the default empty
// checkUrl, url and defurl come out empty.
std::string ConfigDocument(const SuiteSettings& settings) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rootconfig>\n"
           "    <url>" + settings.checkUrl + "</url>\n"
           "    <defurl>" + settings.checkUrl + "</defurl>\n"
           "    <downloadPath>" + settings.downloadPath + "</downloadPath>\n"
           "    <http " + settings.httpAttributes + "/>\n" +
           (settings.offerInPlace ? "    <setting MOT=\"1\"/>\n" : "") +
           (settings.publicKey.empty() ? "" : "    <publicKey>" + settings.publicKey + "</publicKey>\n") +
           "    <url_detail>http://www.vesker.example/release-notes.html</url_detail>\n"
           "    <branch>95002</branch>\n"
           "    <device>K40R</device>\n" +
           settings.moreConfig +
           "</rootconfig>\n";
}

// Mode 0700 lets only the owner enter, as the XDG rules require of a runtime folder; mkdir fails,
// and this throws, when the folder already exists.
void MakePrivateFolder(const fs::path& folder) {
    if (mkdir(folder.c_str(), 0700) != 0) throw std::runtime_error("cannot make " + folder.string());
}

}  // namespace

StagedSuite::StagedSuite(const SuiteSettings& settings) {
    // create_directories also makes the suite and updater folders above config, so the copies and
    // writes below have their parents.
    fs::create_directories(UpdaterFolder() / "config");
    // copy_file with default options throws when the source is missing or the target already
    // exists, which aborts staging.
    fs::copy_file(kBuiltUpdater, Updater());
    fs::copy_file(kBuiltDesktopModule, UpdaterFolder() / fs::path(kBuiltDesktopModule).filename());
    WriteTextFile(SuiteFolder() / "Configuration.ver", kSuiteVersionFile);
    WriteConfig(settings);
    WriteLocalProfile(settings.localProfile);
    // Empty registry file that Environment() hands to the updater through VESKER_REGISTRY.
    WriteTextFile(scratch_ / "registry.reg", "");
    MakePrivateFolder(scratch_ / "tmp");
    MakePrivateFolder(scratch_ / "run");
}

StagedSuite::~StagedSuite() {
    // Runs before scratch_ is destroyed, because members are destroyed only after the destructor
    // body, so the output file still exists when it is read.
    ExpectNoSanitizerReport("the staged updater", OutputPath());
}

fs::path StagedSuite::TempCopyFolder() const {
    // For uid 1000 this is <scratch>/tmp/vesker-1000/VeskerUpdate, under the TMPDIR that
    // Environment() sets.
    return scratch_.Path() / "tmp" / ("vesker-" + std::to_string(getuid())) / "VeskerUpdate";
}

void StagedSuite::WriteConfig(const SuiteSettings& settings) const {
    WriteTextFile(UpdaterFolder() / "config" / "config.xml", ConfigDocument(settings));
}

void StagedSuite::WriteLocalProfile(const std::string& text) const {
    WriteTextFile(UpdaterFolder() / "config" / "local.xml", text);
}

std::vector<std::string> StagedSuite::Environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> added = {
        "VESKER_REGISTRY=" + (scratch_ / "registry.reg"),
        "TMPDIR=" + (scratch_ / "tmp"),
        "XDG_RUNTIME_DIR=" + (scratch_ / "run"),
        "SETTER_LOG=" + SetterReportPath(),
        "VESKER_POLICY=",  // the machine's administrator's policy stays out of the tests
    };
    // A variable given in `extra` takes the place of the suite's own.
    for (const std::string& variable : extra) {
        // The name keeps its '=', so "TMPDIR=/x" removes only the entry beginning "TMPDIR=" and
        // not one such as "TMPDIRS=". A text without '=' gives npos + 1, that is 0, an empty name
        // that matches and removes every suite entry.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        std::erase_if(added, [&name](const std::string& own) { return own.rfind(name, 0) == 0; });
    }
    // Appended only after all removals, so one extra entry is never erased because of a later
    // extra entry's name.
    added.insert(added.end(), extra.begin(), extra.end());
    return EnvironmentWith(kLeftOutVariables, added);
}

std::vector<std::string> StagedSuite::SetterReports() const {
    std::vector<std::string> lines;
    // std::getline drops each newline, and a final newline adds no empty last line.
    std::istringstream report(ReadTextFile(SetterReportPath()));
    for (std::string line; std::getline(report, line);) lines.push_back(line);
    return lines;
}

std::string StagedSuite::Trace() const {
    std::string trace;
    std::istringstream output(ReadTextFile(OutputPath()));
    for (std::string line; std::getline(output, line);) {
        // Keeps a line wherever the marker occurs in it, not only at its start, and puts back the
        // newline that getline removed.
        if (line.find("#Dudu#") != std::string::npos) trace += line + "\n";
    }
    return trace;
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Each search resumes after the whole match, so "aaaa" holds "aa" twice, not three times.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

}  // namespace vesker::test
