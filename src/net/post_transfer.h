#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

#include "net/post_job.h"
#include "net/transfer_settings.h"

namespace vesker {

// Runs the transfer; true only for an HTTP status from 200 to 299. A libcurl failure stores
// its code in `errorCode` when one is given; a status outside 2xx leaves it untouched.
bool Perform(CURL* handle, CURLcode* errorCode);

// The longest answer a post takes; a longer one is a failed post, read no further than this.
inline constexpr std::size_t kLongestAnswer = 1024 * 1024;

// Sets the post options on `handle` in a fixed order. The body and the settings must outlive the
// transfer; the answer is appended to `answer`, up to kLongestAnswer bytes. False only without a handle.
bool ConfigurePost(CURL* handle, const std::string& url, const std::string& body, std::string& answer,
                   const PostSettings& settings);

// One blocking check post ("Content-Type: text/plain; charset=utf-8") on the calling thread.
bool PostText(const std::string& url, const std::string& body, std::string& answer, const std::string& configPath);

// One blocking post of a job with its own header lines ("name:value", in list order); an
// empty list gives the check post's content type.
bool PostWithHeaders(const PostJob& job, std::string& answer, const std::string& configPath);

}  // namespace vesker
