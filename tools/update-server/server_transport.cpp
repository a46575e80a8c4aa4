#include "server_transport.h"

#include <httplib.h>
#include <openssl/err.h>

#include <cstring>

namespace vesker {

namespace {

// What OpenSSL found wrong with the files: the first error in its queue, closest to the cause
// (the later ones only say which step failed). Its texts name no file content.
std::string LoadFailureReason() {
    const unsigned long code = ERR_peek_error();
    ERR_clear_error();
    if (code != 0 && ERR_GET_LIB(code) == ERR_LIB_SYS) return std::strerror(ERR_GET_REASON(code));
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    return reason != nullptr ? reason : "they do not load";
}

}  // namespace

std::unique_ptr<httplib::Server> MakeServer(const ServerOptions& options, std::string& error) {
    if (!options.ServesTls()) return std::make_unique<httplib::Server>();
    ERR_clear_error();
    auto server = std::make_unique<httplib::SSLServer>(options.tlsCertificatePath->c_str(), options.tlsKeyPath->c_str());
    if (server->is_valid()) return server;
    error = "the certificate " + *options.tlsCertificatePath + " and the key " + *options.tlsKeyPath +
            " do not load as a PEM certificate and its key: " + LoadFailureReason();
    return nullptr;
}

std::string UrlScheme(const ServerOptions& options) {
    return options.ServesTls() ? "https" : "http";
}

}  // namespace vesker
