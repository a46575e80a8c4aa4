#pragma once

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vesker {

// Writes "METHOD TARGET STATUS" as one line on standard error; safe from any thread.
void LogRequest(const httplib::Request& request, const httplib::Response& response);

}  // namespace vesker
