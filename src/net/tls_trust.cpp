#include "net/tls_trust.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "platform/trace.h"
#include "platform/traced_text.h"

namespace vesker {

namespace {

// Runs for each new TLS connection, after libcurl has loaded the system's authorities.
CURLcode AddAuthorities(CURL*, void* sslContext, void* caFile) {
    const auto& path = *static_cast<const std::string*>(caFile);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (store != nullptr && X509_STORE_load_file(store, path.c_str()) == 1) return CURLE_OK;
    ERR_clear_error();
    platform::Trace("#Dudu#the certificate authorities of " + platform::TracedText(path) + " cannot be read");
    return CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

void TrustExtraAuthorities(CURL* handle, const std::string& caFile) {
    if (handle == nullptr || caFile.empty()) return;
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, AddAuthorities);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &caFile);
}

}  // namespace vesker
