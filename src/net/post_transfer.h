#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/transfer_settings.h"

namespace vesker {

// Ordered (name, value) pairs; duplicates allowed.
using KeyValueList = std::vector<std::pair<std::string, std::string>>;

// The longest answer a post takes; a longer one is a failed post, read no further than this.
inline constexpr std::size_t kLongestAnswer = 1024 * 1024;

// Why a post has no answer.
enum class PostFailure {
    NotSent,    // no transfer could be set up for the address
    NoAnswer,   // the transfer failed: address refused, connection, TLS trust, time-out
    BadStatus,  // the server answered with a status outside 200..299
    TooLong,    // the answer is longer than kLongestAnswer
};

// How a post ended: the answer's bytes as they came (a 2xx status), or why there is none.
struct PostOutcome {
    std::optional<std::string> answer;
    PostFailure failure = PostFailure::NotSent;  // meaningful only without an answer

    static PostOutcome Answered(std::string text) { return {std::move(text), PostFailure::NotSent}; }
    static PostOutcome Failed(PostFailure why) { return {std::nullopt, why}; }
};

// One blocking post of `body` to `url` on the calling thread, with the header lines
// ("name:value", in list order); an empty list sends "Content-Type: text/plain; charset=utf-8".
// http and https only, redirects included (an https post never goes on in the clear); the proxy
// is the one ProxyFor names; the whole post ends after PostTimeoutSeconds.
PostOutcome PostText(const std::string& url, const std::string& body, const KeyValueList& headers,
                     const TransferSettings& settings);

// Receives a post's outcome, once, on the post's own worker thread.
using PostCompletion = std::function<void(PostOutcome)>;

// Runs PostText on a worker thread of its own (util's StartThread) and hands its outcome to
// `done` there. False when no thread could be made: nothing was sent and `done` is never called.
bool StartPost(std::string url, std::string body, KeyValueList headers, TransferSettings settings, PostCompletion done);

}  // namespace vesker
