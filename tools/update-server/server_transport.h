#pragma once

#include <memory>
#include <string>

#include "server_options.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace vesker {

// The server the options ask for: HTTPS with the certificate and key of --tls-cert and
// --tls-key, plain HTTP without them. Nothing, with `error` saying why, when the certificate
// or the key does not load.
std::unique_ptr<httplib::Server> MakeServer(const ServerOptions& options, std::string& error);

// The scheme of the server's URLs: "https" or "http".
std::string UrlScheme(const ServerOptions& options);

}  // namespace vesker
