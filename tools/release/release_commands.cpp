/*
 * Implements the release tool's catalogue commands. Each command parses its words and checks every
 * input it can (version name, percentages, day counts, signing key, notes file) before touching
 * the catalogue. It then hands a change to ChangeCatalogue, which runs the change under the
 * catalogue's lock and writes the result back only when the change returns kDone. Add and
 * AddDifferential copy and sign the package through TakeInPackage inside that change, so the
 * package and its catalogue entry are made together. List and Report only read, and Report also
 * opens the service's field store to print its report.
 */
#include "release_commands.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "package_intake.h"
#include "platform/run_lock.h"
#include "service/catalogue_change.h"
#include "service/field_store_open.h"
#include "service/release_catalogue.h"
#include "service/report_days.h"
#include "service/report_text.h"
#include "signing/offer_statement.h"
#include "signing/signing_keys.h"
#include "util/version_order.h"

namespace vesker::release_tool {

namespace {

namespace fs = std::filesystem;
using service::Catalogue;
using service::CatalogueRelease;

// Report falls back to DIR/data when --data is not given.
constexpr const char* kDataFolder = "data";  // the service's data beside the catalogue, by default
// Upper bound for --valid-days and --days; four digits are enough to hold it, which ReadDays
// relies on.
constexpr int kLongestValidDays = 3650;

// Prints to stderr with the tool's prefix and passes the status through, so a caller can complain
// and return in one statement.
int Complain(int status, const std::string& message) {
    std::fprintf(stderr, "vesker-release: %s\n", message.c_str());
    return status;
}

// A command's words: the positional ones in order, the options by name. Flags are the options
// that take no value.
struct Words {
    std::vector<std::string> positional;
    // Kept in order with repeats, so Option sees the first value of a repeated name and All sees
    // every one; flags carry an empty value.
    std::vector<std::pair<std::string, std::string>> options;
    // Empty when every word parsed; otherwise the message for the last bad option met.
    std::string error;

    std::optional<std::string> Option(const std::string& name) const {
        for (const auto& [key, value] : options)
            if (key == name) return value;
        return std::nullopt;
    }
    // Every value given for a repeated option, in order, such as each --channel.
    std::vector<std::string> All(const std::string& name) const {
        std::vector<std::string> values;
        for (const auto& [key, value] : options)
            if (key == name) values.push_back(value);
        return values;
    }
};

// Splits the arguments in one pass. A word not starting with "--" is positional and a listed flag
// is stored with an empty value. A valued option takes the next word whatever it looks like, so
// "--notes --critical" gives --notes the value "--critical". Unknown options, and a valued option
// at the very end, set the error, but parsing goes on.
Words ReadWords(const std::vector<std::string>& arguments, const std::vector<std::string>& valued,
                const std::vector<std::string>& flags) {
    Words words;
    auto contains = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word.rfind("--", 0) != 0) {
            words.positional.push_back(word);
        } else if (contains(flags, word)) {
            words.options.emplace_back(word, "");
        } else if (contains(valued, word) && i + 1 < arguments.size()) {
            words.options.emplace_back(word, arguments[++i]);
        } else {
            // Parsing is not stopped here; callers check error before using anything else.
            words.error = contains(valued, word) ? word + " wants a value" : "unknown option " + word;
        }
    }
    return words;
}

// A percentage from 0 to 100 in plain decimals ("12", "0.5"); nothing else.
std::optional<double> ReadPercent(const std::string& text) {
    // Only digits and dots pass, so signs, exponents, "inf" and "nan" never reach from_chars.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
    double value = 0;
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses partial parses: "1.2.3" reads 1.2 and stops short, so it is rejected;
    // "100" passes and "100.5" does not.
    if (fault != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value > 100) return std::nullopt;
    return value;
}

std::optional<int> ReadDays(const std::string& text) {
    // At most four digits keeps stoi far from overflow; "0030" reads as 30, while "0" and "3651"
    // fall outside 1 to 3650.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int days = std::stoi(text);
    return days >= 1 && days <= kLongestValidDays ? std::optional<int>(days) : std::nullopt;
}

// The current time as text, as stamped on halts and resumes.
std::string NowText() { return signing::UtcTimeText(static_cast<std::int64_t>(std::time(nullptr))); }

// Makes `change` under the catalogue's lock and writes it back whole; a change that answers with
// an error leaves the catalogue as it was.
int ChangeCatalogue(const std::string& folder, const std::function<int(Catalogue&)>& change) {
    int status = kDone;
    std::string error;
    // The change's own status is captured so that a refusal can report it rather than the
    // service's error.
    const auto edit = [&](Catalogue& catalogue, std::string&) { return (status = change(catalogue)) == kDone; };
    switch (service::ChangeCatalogue(folder, edit, error)) {
    case service::ChangeResult::Made: return kDone;
    // When the change itself answered with an error it has already complained, so its status is
    // returned as is; otherwise the refusal came from the service, and its error is reported as
    // wrong use.
    case service::ChangeResult::Refused: return status != kDone ? status : Complain(kWrongUse, error);
    case service::ChangeResult::NotWritten: break;
    }
    // Reached for NotWritten: the change was accepted but the catalogue could not be written.
    return Complain(kFailed, error);
}

// Reads the signing key named by --key; without --key, error says so and no file is read.
std::optional<signing::PrivateKey> LoadKey(const Words& words, std::string& error) {
    const std::optional<std::string> path = words.Option("--key");
    if (!path) {
        error = "--key PRIVATE_FILE is needed to sign the release";
        return std::nullopt;
    }
    return signing::ReadPrivateKeyFile(*path, error);
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string joined;
    // The separator goes only between parts: {"beta","stable"} with "," gives "beta,stable", and
    // no parts give an empty string.
    for (const std::string& part : parts) joined += (joined.empty() ? "" : separator) + part;
    return joined;
}

std::optional<std::string> ReadNotes(const std::optional<std::string>& path, std::string& error) {
    // Without --notes the notes are empty rather than a failure; with it, the whole file is read
    // as bytes.
    if (!path) return std::string();
    std::ifstream file(*path, std::ios::binary);
    if (!file) {
        error = "cannot read the notes " + *path;
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Checks a release's version and finds it; null, with the complaint made, when it is unknown.
CatalogueRelease* KnownRelease(Catalogue& catalogue, const std::string& version, int& status) {
    CatalogueRelease* release = catalogue.Find(version);
    // The complaint is printed here, so callers only pass the status on.
    status = release != nullptr ? kDone : Complain(kWrongUse, "no release " + version + " in the catalogue");
    return release;
}

}  // namespace

int Init(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return Complain(kWrongUse, "init wants DIR");
    const std::string& folder = arguments[0];
    std::error_code made;
    // Making the packages folder also makes DIR; a folder that exists already is no error.
    fs::create_directories(fs::path(folder) / service::kPackagesFolder, made);
    if (made) return Complain(kWrongUse, "cannot make " + folder + ": " + made.message());
    // The lock is taken before looking for a catalogue, so two inits on one folder cannot both
    // find none and both write one.
    platform::RunLock lock(folder + "/" + service::kCatalogueLockFile);
    if (!lock.TakeWaiting()) return Complain(kWrongUse, "cannot lock " + folder);
    if (fs::exists(fs::path(folder) / service::kCatalogueFile)) return Complain(kWrongUse, folder + " holds a catalogue already");
    std::string error;
    if (!service::WriteCatalogue(folder, Catalogue{}, error)) return Complain(kFailed, error);
    return kDone;
}

int Add(const std::vector<std::string>& arguments) {
    // Only --critical is a flag; --channel may repeat, and every value is kept.
    const Words words = ReadWords(arguments, {"--version", "--package", "--key", "--channel", "--notes", "--rollout", "--valid-days"},
                                  {"--critical"});
    if (!words.error.empty()) return Complain(kWrongUse, words.error);
    const std::optional<std::string> version = words.Option("--version");
    const std::optional<std::string> packagePath = words.Option("--package");
    if (words.positional.size() != 1 || !version || !packagePath)
        return Complain(kWrongUse, "add wants DIR --version V --package FILE --key PRIVATE_FILE");
    // Checked before the lock, like every input below, so a failure here leaves the catalogue
    // untouched.
    if (!service::IsPlainName(*version)) return Complain(kWrongUse, "the version may hold letters, digits and . - _ + only");
    // Without --rollout the release starts at 0 percent; without --valid-days the signatures are
    // valid for 30 days.
    const std::optional<double> rollout = ReadPercent(words.Option("--rollout").value_or("0"));
    if (!rollout) return Complain(kWrongUse, "--rollout takes a percentage from 0 to 100");
    const std::optional<int> days = ReadDays(words.Option("--valid-days").value_or("30"));
    if (!days) return Complain(kWrongUse, "--valid-days takes a whole number of days from 1 to 3650");
    std::string error;
    const std::optional<signing::PrivateKey> key = LoadKey(words, error);
    if (!key) return Complain(kWrongUse, error);
    const std::optional<std::string> notes = ReadNotes(words.Option("--notes"), error);
    if (!notes) return Complain(kWrongUse, error);

    const std::string& folder = words.positional[0];
    // The duplicate check runs inside the change, under the lock, so a release added by another
    // run in the meantime is seen.
    return ChangeCatalogue(folder, [&](Catalogue& catalogue) {
        if (catalogue.Find(*version) != nullptr) return Complain(kWrongUse, "release " + *version + " is in the catalogue already");
        CatalogueRelease release;
        release.version = *version;
        release.channels = words.All("--channel");
        release.notes = *notes;
        release.critical = words.Option("--critical").has_value();
        release.rolloutPercent = *rollout;
        // The intake's channel is the release's channels joined by ",", and its empty fromVersion
        // asks for the full package.
        const PackageIntake intake{*packagePath, *version, "", Joined(release.channels, ","), release.critical, *days};
        std::string intakeError;
        std::optional<service::CataloguePackage> package = TakeInPackage(folder, release, intake, *key, intakeError);
        // Returning an error here makes ChangeCatalogue leave the catalogue unwritten.
        if (!package) return Complain(kWrongUse, intakeError);
        release.packages.push_back(std::move(*package));
        catalogue.releases.push_back(std::move(release));
        return kDone;
    });
}

int AddDifferential(const std::vector<std::string>& arguments) {
    const Words words = ReadWords(arguments, {"--version", "--from", "--package", "--key", "--valid-days"}, {});
    if (!words.error.empty()) return Complain(kWrongUse, words.error);
    const std::optional<std::string> version = words.Option("--version");
    const std::optional<std::string> from = words.Option("--from");
    const std::optional<std::string> packagePath = words.Option("--package");
    if (words.positional.size() != 1 || !version || !from || !packagePath)
        return Complain(kWrongUse, "add-diff wants DIR --version V --from V0 --package FILE --key PRIVATE_FILE");
    // The package must start from an older plain version: --version 2.1 --from 2.0 passes, --from
    // 2.1 does not. --version itself is checked only by being found in the catalogue.
    if (!service::IsPlainName(*from) || !IsNewerVersion(*version, *from))
        return Complain(kWrongUse, "--from names a plain version older than " + *version);
    const std::optional<int> days = ReadDays(words.Option("--valid-days").value_or("30"));
    if (!days) return Complain(kWrongUse, "--valid-days takes a whole number of days from 1 to 3650");
    std::string error;
    const std::optional<signing::PrivateKey> key = LoadKey(words, error);
    if (!key) return Complain(kWrongUse, error);

    const std::string& folder = words.positional[0];
    return ChangeCatalogue(folder, [&](Catalogue& catalogue) {
        int status = kDone;
        CatalogueRelease* release = KnownRelease(catalogue, *version, status);
        if (release == nullptr) return status;
        // A release holds at most one package per starting version.
        if (release->DifferentialFrom(*from) != nullptr)
            return Complain(kWrongUse, "release " + *version + " has a package from " + *from + " already");
        // Channels and the critical flag come from the existing release, so the differential
        // package is signed with the same channels and flag as the release.
        const PackageIntake intake{*packagePath, *version, *from, Joined(release->channels, ","), release->critical, *days};
        std::string intakeError;
        std::optional<service::CataloguePackage> package = TakeInPackage(folder, *release, intake, *key, intakeError);
        if (!package) return Complain(kWrongUse, intakeError);
        release->packages.push_back(std::move(*package));
        return kDone;
    });
}

int Rollout(const std::vector<std::string>& arguments) {
    // Rollout takes plain positional words only, with no option parsing.
    if (arguments.size() != 3) return Complain(kWrongUse, "rollout wants DIR V PERCENT");
    const std::optional<double> percent = ReadPercent(arguments[2]);
    if (!percent) return Complain(kWrongUse, "PERCENT is a number from 0 to 100 (decimals allowed)");
    return ChangeCatalogue(arguments[0], [&](Catalogue& catalogue) {
        int status = kDone;
        // Any percentage from 0 to 100 replaces the previous one, whether it rises or falls.
        if (CatalogueRelease* release = KnownRelease(catalogue, arguments[1], status)) release->rolloutPercent = *percent;
        return status;
    });
}

int Halt(const std::vector<std::string>& arguments) {
    const Words words = ReadWords(arguments, {"--reason"}, {});
    if (!words.error.empty() || words.positional.size() != 2) return Complain(kWrongUse, "halt wants DIR V [--reason TEXT]");
    return ChangeCatalogue(words.positional[0], [&](Catalogue& catalogue) {
        int status = kDone;
        if (CatalogueRelease* release = KnownRelease(catalogue, words.positional[1], status))
            release->halt = service::ReleaseHalt{words.Option("--reason").value_or("halted by hand"), NowText()};
        return status;
    });
}

int Resume(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) return Complain(kWrongUse, "resume wants DIR V");
    return ChangeCatalogue(arguments[0], [&](Catalogue& catalogue) {
        int status = kDone;
        if (CatalogueRelease* release = KnownRelease(catalogue, arguments[1], status)) {
            // Resume stamps resumedAt even when the release was not halted.
            release->halt.reset();
            release->resumedAt = NowText();
        }
        return status;
    });
}

int List(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return Complain(kWrongUse, "list wants DIR");
    std::string error;
    // Reads the catalogue without taking its lock and prints one line per release.
    const std::optional<Catalogue> catalogue = service::ReadCatalogue(arguments[0], error);
    if (!catalogue) return Complain(kWrongUse, error);
    for (const CatalogueRelease& release : catalogue->releases) {
        std::vector<std::string> packages;
        for (const service::CataloguePackage& package : release.packages)
            packages.push_back(package.IsFull() ? "full" : "from " + package.fromVersion);
        char rollout[32];
        // %g drops needless decimals: 12.5 prints "12.5%", and 100 prints "100%".
        std::snprintf(rollout, sizeof rollout, "%g%%", release.rolloutPercent);
        std::printf("%s  channels %s  rollout %s%s  %s  packages %s\n", release.version.c_str(),
                    release.channels.empty() ? "(all)" : Joined(release.channels, ",").c_str(), rollout,
                    release.critical ? "  critical" : "",
                    release.halt ? ("halted since " + release.halt->since + ": " + release.halt->reason).c_str() : "live",
                    packages.empty() ? "none" : Joined(packages, ", ").c_str());
    }
    return kDone;
}

int Report(const std::vector<std::string>& arguments) {
    const Words words = ReadWords(arguments, {"--database", "--data", "--days"}, {});
    if (!words.error.empty()) return Complain(kWrongUse, words.error);
    if (words.positional.size() != 1) return Complain(kWrongUse, "report wants DIR [--database URL] [--data FOLDER] [--days N]");
    const std::optional<int> days = ReadDays(words.Option("--days").value_or("30"));
    if (!days) return Complain(kWrongUse, "--days takes a whole number of days from 1 to 3650");
    const std::string& folder = words.positional[0];
    std::string error;
    // DIR must hold a readable catalogue even though the report itself comes from the store.
    if (!service::ReadCatalogue(folder, error)) return Complain(kWrongUse, error);
    // Opening a store in a folder that does not exist would make an empty one there.
    const std::string data = words.Option("--data").value_or(folder + "/" + kDataFolder);
    if (!fs::is_directory(data))
        return Complain(kWrongUse, "no data folder " + data + ": the service keeps its store there once it runs (--data names another)");
    // An absent --database is passed on as empty, leaving the choice of store to OpenFieldStore.
    const std::optional<service::FieldStorage> storage = service::OpenFieldStore(data, words.Option("--database"), error);
    if (!storage) return Complain(kWrongUse, "cannot open the field store: " + error);
    // With --days 30 the range covers the 30 days ending today.
    const service::DayRange range = service::DaysEndingToday(*days);
    std::fputs(service::ReportText(storage->store->Report(range.first, range.last)).c_str(), stdout);
    return kDone;
}

}  // namespace vesker::release_tool
