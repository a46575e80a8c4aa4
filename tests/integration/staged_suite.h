#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace vesker::test {

// How a staged suite's updater is configured.
struct SuiteSettings {
    std::string checkUrl = "";
    bool offerInPlace = true;  // setting MOT="1"; otherwise an offer relaunches from a temporary copy
    std::string localProfile = "<rootconfig><autoset>0</autoset></rootconfig>";
    std::string downloadPath = "./download";
    std::string httpAttributes = "CONNECT_TIMEOUT=\"30\" RETRY_CONNECT_TIMES=\"3\" LOG=\"0\"";
    std::string publicKey = "";  // the text of a publicKey element; none when empty
    std::string moreConfig = "";  // further elements of config.xml
};

// An installed suite in a scratch folder: the suite's folder with Configuration.ver (version
// 3.1.0.7) and VeskerUpdate/ holding a copy of the built updater and its desktop module,
// config/config.xml and config/local.xml. Beside the suite lie what a run of the updater needs of its own: a
// temporary folder, a runtime folder, an empty registry file and the setter's report file.
// Throws std::runtime_error when it cannot be staged. At its end, a sanitizer report in the
// output of the updater or of what it started (a copy that outlived the run, say) fails the test.
class StagedSuite {
public:
    explicit StagedSuite(const SuiteSettings& settings);
    ~StagedSuite();
    StagedSuite(const StagedSuite&) = delete;
    StagedSuite& operator=(const StagedSuite&) = delete;

    std::filesystem::path ScratchRoot() const { return scratch_.Path(); }
    std::filesystem::path SuiteFolder() const { return scratch_.Path() / "suite"; }
    std::filesystem::path UpdaterFolder() const { return SuiteFolder() / "VeskerUpdate"; }
    std::filesystem::path Updater() const { return UpdaterFolder() / "vesker-updater"; }
    std::filesystem::path DownloadFolder() const { return UpdaterFolder() / "download"; }
    // The updater folder's copy that a relaunch makes in the user's private temporary folder.
    std::filesystem::path TempCopyFolder() const;
    // Standard output and standard error of the updater and of what it starts.
    std::string OutputPath() const { return scratch_ / "updater-output.txt"; }
    std::string SetterReportPath() const { return scratch_ / "setter-report.txt"; }

    void WriteLocalProfile(const std::string& text) const;
    // Writes config/config.xml afresh, for the next start.
    void WriteConfig(const SuiteSettings& settings) const;

    // The environment for the updater: this process's, without a display and without proxies,
    // with this suite's registry file, temporary and runtime folders and setter report, no
    // administrator's policy, and
    // the "NAME=value" texts of `extra` (which replace the suite's own of the same name).
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;

    // The setter's report lines so far.
    std::vector<std::string> SetterReports() const;
    // The updater's trace lines ("#Dudu#…") so far, one per line, for failure messages.
    std::string Trace() const;

private:
    ScratchFolder scratch_;
};

// How often `part` occurs in `text` (a trace, a server's log), without overlaps.
std::size_t CountOf(const std::string& text, const std::string& part);

}  // namespace vesker::test
