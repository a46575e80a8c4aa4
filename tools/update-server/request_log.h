#pragma once

#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vesker {

// The request target as the log writes it: the value of each `token` query parameter (the
// report page's) is written "***".
std::string LoggedTarget(const std::string& target);

// Writes "METHOD TARGET STATUS" as one line on standard error; safe from any thread.
void LogRequest(const httplib::Request& request, const httplib::Response& response);

}  // namespace vesker
