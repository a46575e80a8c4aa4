#pragma once

#include <filesystem>
#include <string>

namespace vesker::test {

// A private certificate authority and a server certificate for 127.0.0.1 and localhost that it
// signed, made with the openssl tool in `folder` (made when missing).
struct TestCertificates {
    std::string caFile;      // the authority's certificate (PEM): what a client is told to trust
    std::string serverCert;  // the server's certificate (PEM), signed by the authority
    std::string serverKey;   // the server's private key (PEM)
};

// Throws std::runtime_error with openssl's output when a step fails.
TestCertificates MakeTestCertificates(const std::filesystem::path& folder);

}  // namespace vesker::test
