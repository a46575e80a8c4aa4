#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <vector>

namespace vesker {

// libcurl's account of a transfer, traced only when the configuration's LOG switch is "1";
// otherwise libcurl writes nothing at all. Each line is one trace line: "* " for libcurl's own
// text, "> " for a header line sent, "< " for one received; bodies and TLS data are left out.
// The values of Authorization, Proxy-Authorization, Cookie and Set-Cookie headers are written
// "***" (a folded continuation line too), as is the password of any "scheme://user:password@"
// address in the text; the rest is escaped as any text from outside (TracedText).
void DumpTransferIfAsked(CURL* handle, bool dump);

// The trace lines for one piece of libcurl's account; none for bodies and TLS data.
std::vector<std::string> TransferDumpLines(curl_infotype type, std::string_view data);

}  // namespace vesker
