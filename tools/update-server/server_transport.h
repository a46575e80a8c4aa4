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

// Binds the listening socket of --host and --port, with room for a burst of new connections; the
// port bound, or -1.
int Bind(httplib::Server& server, const ServerOptions& options);

// The scheme of the server's URLs: "https" or "http".
std::string UrlScheme(const ServerOptions& options);

}  // namespace vesker
