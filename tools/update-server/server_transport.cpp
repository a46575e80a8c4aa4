#include "server_transport.h"

#include <httplib.h>
#include <openssl/err.h>
#include <sys/socket.h>

#include <cstring>

namespace vesker {

namespace {

// Each open keep-alive connection holds a pool thread until it closes or idles out, so the pool is
// sized for a load balancer's connections and many clients at once, not the library's 8.
constexpr std::size_t kServingThreads = 64;
constexpr std::size_t kRequestsPerConnection = 10000;

// What OpenSSL found wrong with the files: the first error in its queue, closest to the cause
// (the later ones only say which step failed). Its texts name no file content.
std::string LoadFailureReason() {
    const unsigned long code = ERR_peek_error();
    ERR_clear_error();
    if (code != 0 && ERR_GET_LIB(code) == ERR_LIB_SYS) return std::strerror(ERR_GET_REASON(code));
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    return reason != nullptr ? reason : "they do not load";
}

std::unique_ptr<httplib::Server> Tuned(std::unique_ptr<httplib::Server> server) {
    server->new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
    // An answer's header and body go out at once; otherwise the body waits for the client's
    // delayed acknowledgement (about 40 ms) on a keep-alive connection.
    server->set_tcp_nodelay(true);
    // The library closes a keep-alive connection after 5 requests; the reconnections overflow its
    // listen queue of 5 under load, and a dropped connection attempt waits a second to try again.
    server->set_keep_alive_max_count(kRequestsPerConnection);
    return server;
}

}  // namespace

std::unique_ptr<httplib::Server> MakeServer(const ServerOptions& options, std::string& error) {
    if (!options.ServesTls()) return Tuned(std::make_unique<httplib::Server>());
    ERR_clear_error();
    auto server = std::make_unique<httplib::SSLServer>(options.tlsCertificatePath->c_str(), options.tlsKeyPath->c_str());
    if (server->is_valid()) return Tuned(std::move(server));
    error = "the certificate " + *options.tlsCertificatePath + " and the key " + *options.tlsKeyPath +
            " do not load as a PEM certificate and its key: " + LoadFailureReason();
    return nullptr;
}

int Bind(httplib::Server& server, const ServerOptions& options) {
    socket_t listening = INVALID_SOCKET;
    server.set_socket_options([&listening](socket_t socket) {
        httplib::default_socket_options(socket);
        listening = socket;
    });
    const int port = options.port == 0 ? server.bind_to_any_port(options.host)
                                       : (server.bind_to_port(options.host, options.port) ? options.port : -1);
    // The library listens with a queue of 5: the handshakes of a burst of new connections beyond it
    // (a load balancer's, clients' after a restart) are dropped and retried a second or more later.
    if (port >= 0 && listening != INVALID_SOCKET) listen(listening, SOMAXCONN);
    return port;
}

std::string UrlScheme(const ServerOptions& options) {
    return options.ServesTls() ? "https" : "http";
}

}  // namespace vesker
