#include "support/test_certificates.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/scratch_folder.h"
#include "support/spawn_file_actions.h"

extern char** environ;

namespace vesker::test {

namespace {

// Short lived, so a stray copy is worthless soon; long enough for any test run.
constexpr const char* kValidDays = "3";

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// The wait status of `pid` once it has ended.
int WaitForEnd(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error(std::string("waitpid failed: ") + std::strerror(errno));
    }
    return status;
}

// Runs the openssl tool with `arguments`, without a shell and with nothing to read, its
// output kept in a file of `folder`.
void RunOpenssl(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> texts = {"openssl"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::filesystem::path outputPath = folder / "openssl-output.txt";
    SpawnFileActions actions;
    actions.ReadFrom(STDIN_FILENO, "/dev/null");
    actions.RedirectTo(STDOUT_FILENO, outputPath);
    actions.Duplicate(STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, "openssl", actions.Get(), nullptr, argv.data(), environ);
    if (error != 0)
        throw std::runtime_error("cannot start openssl with its output in " + outputPath.string() + ": " +
                                 std::strerror(error));
    const int status = WaitForEnd(pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(Joined(texts) + " failed:\n" + ReadTextFile(outputPath));
}

// `openssl req` making a new EC P-256 key without a passphrase and a certificate for it, with
// `extensions` added.
std::vector<std::string> NewCertificateArguments(const std::string& keyFile, const std::string& certificateFile,
                                                 const std::string& subject,
                                                 const std::vector<std::string>& extensions) {
    std::vector<std::string> arguments = {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                          "-nodes", "-keyout", keyFile, "-out", certificateFile,
                                          "-subj", subject, "-days", kValidDays};
    for (const std::string& extension : extensions) arguments.insert(arguments.end(), {"-addext", extension});
    return arguments;
}

}  // namespace

TestCertificates MakeTestCertificates(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    TestCertificates made;
    made.caFile = (folder / "test-ca.pem").string();
    const std::string caKey = (folder / "test-ca.key").string();
    made.serverCert = (folder / "test-server.pem").string();
    made.serverKey = (folder / "test-server.key").string();

    RunOpenssl(folder, NewCertificateArguments(caKey, made.caFile, "/CN=Vesker Test Authority",
                                               {"basicConstraints=critical,CA:TRUE",
                                                "keyUsage=critical,keyCertSign,cRLSign"}));
    std::vector<std::string> server = NewCertificateArguments(
        made.serverKey, made.serverCert, "/CN=localhost",
        {"subjectAltName=IP:127.0.0.1,DNS:localhost", "extendedKeyUsage=serverAuth",
         "basicConstraints=critical,CA:FALSE"});
    // With -CA the authority signs the new certificate at once, without a request file between.
    server.insert(server.end(), {"-CA", made.caFile, "-CAkey", caKey});
    RunOpenssl(folder, server);
    return made;
}

}  // namespace vesker::test
