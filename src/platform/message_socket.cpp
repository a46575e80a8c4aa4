/*
 * Provides local SOCK_SEQPACKET sockets, so each send arrives as one whole message. Paths lie in
 * XDG_RUNTIME_DIR or a private temporary folder. MessageListener::Create binds there, replaces a
 * socket file whose listener died, sets mode 0600 and records the file's device and inode, so
 * Release removes only the file it made. ConnectMessageSocket and Accept each hand back a
 * MessageConnection that owns its descriptor. Receive, Send and Accept retry when a signal
 * interrupts them, and LimitWaits turns long waits into failures through kernel timeouts.
 */
#include "platform/message_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/private_temp_folder.h"

namespace vesker::platform {

namespace {

// Owner read and write only; on Linux, connecting to a Unix socket file needs write permission on
// it.
constexpr mode_t kSocketMode = 0600;

bool IsFolder(const char* path) {
    struct stat status {};
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// lstat, so a symbolic link bearing the socket's name does not count as a socket.
bool IsSocket(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// "$XDG_RUNTIME_DIR/" when that names a folder; empty otherwise.
std::string UserRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or non-folder value gives empty, and RuntimeFolder then falls back to the
    // private temporary folder.
    if (runtime == nullptr || *runtime == '\0' || !IsFolder(runtime)) return {};
    std::string folder = runtime;
    // Adds the trailing slash so a name can be appended directly: "/run/x" becomes "/run/x/".
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string RuntimeFolder() {
    std::string folder = UserRuntimeFolder();
    return folder.empty() ? PrivateTempFolder() : folder;
}

// False (errno ENAMETOOLONG) when the path does not fit into a socket address.
bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path of exactly sizeof(sun_path) bytes is
    // too long; an empty path sets ENOENT.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        errno = path.empty() ? ENOENT : ENAMETOOLONG;
        return false;
    }
    // size() + 1 copies the terminator along with the path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

const sockaddr* AsGeneric(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

// A socket file whose listener is gone refuses connections. A live listener, even one whose
// queue is full (the probe does not wait), and anything that is not a socket count as taken.
bool IsAbandonedSocket(const std::string& path, const sockaddr_un& address) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
    // Non-blocking, so a listener with a full queue answers EAGAIN at once instead of stalling the
    // probe, and the file counts as taken.
    const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return false;
    // Only ECONNREFUSED shows that nobody listens; a success or any other error leaves the file
    // alone.
    const bool refused = connect(probe, AsGeneric(address), sizeof(address)) != 0 && errno == ECONNREFUSED;
    close(probe);
    return refused;
}

bool BindReplacingAbandoned(int descriptor, const std::string& path, const sockaddr_un& address) {
    // The first bind succeeds when nothing exists at the path yet.
    if (bind(descriptor, AsGeneric(address), sizeof(address)) == 0) return true;
    if (errno != EADDRINUSE) return false;
    // errno is set again because the probe's connect and close may have overwritten it.
    if (!IsAbandonedSocket(path, address)) {
        errno = EADDRINUSE;
        return false;
    }
    // Removes the dead socket file and binds afresh; a failure here leaves that bind's errno for
    // the caller.
    unlink(path.c_str());
    return bind(descriptor, AsGeneric(address), sizeof(address)) == 0;
}

}  // namespace

std::string MessageSocketPath(std::string_view name) {
    std::string folder = RuntimeFolder();
    // Without any folder the path is empty, which FillAddress later rejects with ENOENT.
    if (folder.empty()) return {};
    return folder + std::string(name);
}

std::string FindMessageSocket(std::string_view name) {
    const std::string runtime = UserRuntimeFolder();
    // With a runtime folder the path is returned whether or not a socket exists there; connecting
    // reports the absence.
    if (!runtime.empty()) return runtime + std::string(name);
    const std::vector<std::string> folders = ExistingPrivateTempFolders();
    for (const std::string& folder : folders)
        if (IsSocket(folder + std::string(name))) return folder + std::string(name);
    return (folders.empty() ? UsualPrivateTempFolderPath() : folders.front()) + std::string(name);
}

MessageConnection::~MessageConnection() { Close(); }

MessageConnection::MessageConnection(MessageConnection&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

MessageConnection& MessageConnection::operator=(MessageConnection&& other) noexcept {
    // The self-move guard keeps Close from closing the descriptor that is about to be taken over.
    if (this != &other) {
        Close();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

// The loop repeats a read interrupted by a signal (EINTR); any other failure returns -1 with
// recvmsg's errno.
std::ptrdiff_t MessageConnection::Receive(char* buffer, std::size_t capacity) {
    iovec part{buffer, capacity};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t received = 0;
    do {
        received = recvmsg(descriptor_, &message, MSG_TRUNC);
    } while (received < 0 && errno == EINTR);
    if (received < 0) return -1;
    // With MSG_TRUNC the kernel reports the whole message's length, also when it did not fit.
    if ((message.msg_flags & MSG_TRUNC) != 0 || static_cast<std::size_t>(received) > capacity) {
        errno = EMSGSIZE;
        return -1;
    }
    return received;
}

std::ptrdiff_t MessageConnection::Send(const char* data, std::size_t size) {
    ssize_t sent = 0;
    do {
        // MSG_NOSIGNAL: a client that went away is a failed send, not a SIGPIPE ending the process.
        sent = send(descriptor_, data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

bool MessageConnection::LimitWaits(std::chrono::milliseconds limit) {
    // Splits the limit into whole seconds and leftover microseconds, as timeval needs: 1500 ms
    // gives {1, 500000}.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit - seconds);
    const timeval wait{static_cast<time_t>(seconds.count()), static_cast<suseconds_t>(micros.count())};
    // Both directions get the same limit; false when either setsockopt fails, and the receive
    // limit may then be set already.
    return setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0 &&
           setsockopt(descriptor_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) == 0;
}

void MessageConnection::Close() {
    if (descriptor_ < 0) return;
    // shutdown ends the connection for the peer even when another copy of the descriptor stays
    // open; close alone would not.
    shutdown(descriptor_, SHUT_RDWR);
    close(descriptor_);
    descriptor_ = -1;
}

MessageConnection ConnectMessageSocket(const std::string& path) {
    sockaddr_un address{};
    if (!FillAddress(path, address)) return {};
    // SOCK_CLOEXEC keeps the descriptor out of programs this process starts.
    const int descriptor = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return {};
    if (connect(descriptor, AsGeneric(address), sizeof(address)) != 0) {
        // close may overwrite errno, so the connect error is saved and restored for the caller.
        const int error = errno;
        close(descriptor);
        errno = error;
        return {};
    }
    return MessageConnection(descriptor);
}

// Each failing step stores errno in error_ and returns a listener with no descriptor.
MessageListener MessageListener::Create(const std::string& path) {
    MessageListener listener;
    sockaddr_un address{};
    if (!FillAddress(path, address)) {
        listener.error_ = errno;
        return listener;
    }
    const int descriptor = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        listener.error_ = errno;
        return listener;
    }
    struct stat status {};
    // The folder is private already; the mode keeps the socket private wherever it is moved.
    const bool ready = BindReplacingAbandoned(descriptor, path, address) && chmod(path.c_str(), kSocketMode) == 0 &&
                       lstat(path.c_str(), &status) == 0 && listen(descriptor, SOMAXCONN) == 0;
    if (!ready) {
        // errno is read before close, so Error keeps the code of the step that failed.
        listener.error_ = errno;
        close(descriptor);
        return listener;
    }
    listener.descriptor_ = descriptor;
    listener.path_ = path;
    listener.device_ = status.st_dev;
    listener.inode_ = status.st_ino;
    return listener;
}

MessageListener::~MessageListener() { Release(); }

// Only the descriptor is taken from the source; the moved-from object keeps no descriptor, so its
// Release does nothing.
MessageListener::MessageListener(MessageListener&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      error_(other.error_),
      path_(std::move(other.path_)),
      device_(other.device_),
      inode_(other.inode_) {}

MessageListener& MessageListener::operator=(MessageListener&& other) noexcept {
    if (this != &other) {
        Release();
        descriptor_ = std::exchange(other.descriptor_, -1);
        error_ = other.error_;
        path_ = std::move(other.path_);
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

void MessageListener::Release() {
    if (descriptor_ < 0) return;
    struct stat status {};
    // Unlinks only when the file at the path is still the one this listener bound, so a newer
    // listener's socket there stays.
    if (lstat(path_.c_str(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_) unlink(path_.c_str());
    close(descriptor_);
    descriptor_ = -1;
}

MessageConnection MessageListener::Accept() {
    int descriptor = -1;
    do {
        // accept4 with SOCK_CLOEXEC sets close-on-exec in the same step as the accept.
        descriptor = accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        // The failure is kept for Error, and the caller receives a closed connection.
        error_ = errno;
        return {};
    }
    return MessageConnection(descriptor);
}

}  // namespace vesker::platform
