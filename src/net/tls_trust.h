#pragma once

#include <curl/curl.h>

#include <string>

namespace vesker {

// Servers' certificates are verified as libcurl does by default, against the system's
// authorities. A configuration may name one more bundle (PEM) of authorities, a private one
// that signs the update server's certificate: its certificates are trusted besides the
// system's. A bundle that cannot be read fails the transfer, with a trace line saying so.
//
// `caFile` must outlive the transfer; an empty one leaves the handle as it is.
void TrustExtraAuthorities(CURL* handle, const std::string& caFile);

}  // namespace vesker
