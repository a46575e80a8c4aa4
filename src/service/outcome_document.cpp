/*
 * Turns the JSON body an updater posts into a ReportedOutcome. The body's length is checked before
 * parsing. OutcomeOf then reads each field through Text, Word and StageSeconds. nlohmann's at and
 * get throw for missing or mistyped fields, and the readers throw Refused when a value breaks this
 * file's limits. ReadOutcomeDocument catches both kinds and turns them into error text. The row's
 * client and receivedAt stay empty.
 */
#include "service/outcome_document.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace vesker::service {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kLongestText = 256;
constexpr std::size_t kLongestWord = 32;
constexpr std::size_t kMostStages = 16;

bool IsPlainWord(const std::string& word) {
    // A plain word has 1 to 32 characters from a–z and '_': "post_install" passes, while
    // "Download" and "nodisk2" do not.
    return !word.empty() && word.size() <= kLongestWord &&
           std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// Each reader throws Json's own errors on a missing field or another type; the texts' own
// limits are refused here.
struct Refused {
    std::string why;
};

std::string Text(const Json& document, const char* name) {
    std::string text = document.at(name).get<std::string>();
    // The limit counts bytes, not UTF-8 characters.
    if (text.size() > kLongestText) throw Refused{std::string(name) + " is longer than 256 bytes"};
    return text;
}

std::string Word(const Json& document, const char* name) {
    std::string word = document.at(name).get<std::string>();
    if (!IsPlainWord(word)) throw Refused{std::string(name) + " is not a plain lowercase word"};
    return word;
}

std::map<std::string, double> StageSeconds(const Json& stages) {
    // Checking is_object first makes size count keys, not array items.
    if (!stages.is_object() || stages.size() > kMostStages) throw Refused{"stageSeconds is not an object of at most 16 stages"};
    std::map<std::string, double> seconds;
    for (const auto& [stage, value] : stages.items()) {
        const double taken = value.get<double>();
        // get<double> throws for a non-number value. The stage name in the message is cut to 40
        // bytes to keep the message short.
        if (!IsPlainWord(stage) || !std::isfinite(taken) || taken < 0) throw Refused{"stageSeconds holds " + stage.substr(0, 40)};
        seconds[stage] = taken;
    }
    return seconds;
}

ReportedOutcome OutcomeOf(const Json& document) {
    if (!document.is_object()) throw Refused{"the document is not a JSON object"};
    ReportedOutcome reported;
    // An updater on a machine without a network adapter has no id; its outcome still counts.
    reported.clientId = Text(document, "clientId");
    OutcomeRow& row = reported.row;
    row.installedVersion = Text(document, "installedVersion");
    row.offeredVersion = Text(document, "offeredVersion");
    row.channel = Text(document, "channel");
    row.packageType = Text(document, "packageType");
    row.outcome = Word(document, "outcome");
    const Json& exitCode = document.at("setterExitCode");
    const Json& bytes = document.at("bytesDownloaded");
    // is_number_integer accepts both signed and unsigned integers. is_number_unsigned is false for
    // negative numbers and for floats such as 12.0.
    if (!exitCode.is_number_integer() || !bytes.is_number_unsigned())
        throw Refused{"setterExitCode and bytesDownloaded are whole numbers, bytesDownloaded not below 0"};
    row.setterExitCode = exitCode.get<int>();
    row.bytesDownloaded = bytes.get<std::uint64_t>();
    row.resumed = document.at("resumed").get<bool>();
    row.stageSeconds = StageSeconds(document.at("stageSeconds"));
    return reported;
}

}  // namespace

std::optional<ReportedOutcome> ReadOutcomeDocument(const std::string& body, std::string& error) {
    // The length is checked before parsing, so the parser never sees a larger body.
    if (body.size() > kLongestOutcomeDocument) {
        error = "the document is longer than 64 KiB";
        return std::nullopt;
    }
    try {
        // A parse failure throws json::parse_error, which the second handler catches.
        return OutcomeOf(Json::parse(body));
    } catch (const Refused& refused) {
        error = refused.why;
    } catch (const Json::exception& fault) {
        error = fault.what();
    }
    return std::nullopt;
}

}  // namespace vesker::service
