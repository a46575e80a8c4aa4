#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesker::platform {

// Where the local message socket `name` lives: "$XDG_RUNTIME_DIR/<name>" when that variable
// names an existing folder, else the user's private temporary folder followed by the name.
// Empty when neither folder is there.
std::string MessageSocketPath(std::string_view name);

// Where a client finds the socket `name` that a listener made at MessageSocketPath: in
// "$XDG_RUNTIME_DIR" as above, else in the first of the private temporary folders as they
// stand (ExistingPrivateTempFolders) that holds a socket of that name. Makes no folder; when
// none holds one, the path in the first of them, or in the usual one, to tell where none was.
std::string FindMessageSocket(std::string_view name);

// One connected end of a local message socket: every send arrives as one whole message.
// Closed when the object goes.
class MessageConnection {
public:
    MessageConnection() = default;
    explicit MessageConnection(int descriptor) : descriptor_(descriptor) {}
    ~MessageConnection();
    MessageConnection(MessageConnection&& other) noexcept;
    MessageConnection& operator=(MessageConnection&& other) noexcept;
    MessageConnection(const MessageConnection&) = delete;
    MessageConnection& operator=(const MessageConnection&) = delete;

    bool IsOpen() const { return descriptor_ >= 0; }

    // Reads one message into `buffer`. Its length; 0 for an empty message or when the peer
    // closed its end; -1 when the read failed or the message was longer than `capacity` (the
    // buffer then holds its first `capacity` bytes and the rest is gone).
    std::ptrdiff_t Receive(char* buffer, std::size_t capacity);
    // Sends one message; the number of bytes sent, or -1 (also when the peer is gone).
    std::ptrdiff_t Send(const char* data, std::size_t size);
    // A Receive that gets no message within `limit`, or a Send that cannot hand its message
    // over within it, fails (-1, errno EAGAIN) from now on. False when it cannot be set.
    bool LimitWaits(std::chrono::milliseconds limit);
    // Ends the connection in both directions and closes it.
    void Close();

private:
    int descriptor_ = -1;
};

// Connects to the socket at `path`. A closed connection when nobody listens there; errno says why.
MessageConnection ConnectMessageSocket(const std::string& path);

// A listening local message socket with its file at a path, mode 0600. The file goes with
// the object, unless another listener has replaced it meanwhile.
class MessageListener {
public:
    // Binds and listens at `path`. A socket file that nobody serves any more (left by a process
    // that died) is replaced. A socket that a live listener serves, or a file that is not a
    // socket, is left alone and creation fails: IsOpen is false and Error tells why.
    static MessageListener Create(const std::string& path);

    MessageListener() = default;
    ~MessageListener();
    MessageListener(MessageListener&& other) noexcept;
    MessageListener& operator=(MessageListener&& other) noexcept;
    MessageListener(const MessageListener&) = delete;
    MessageListener& operator=(const MessageListener&) = delete;

    bool IsOpen() const { return descriptor_ >= 0; }
    // The errno of the failed creation or of the last failed Accept.
    int Error() const { return error_; }

    // Waits for the next client. A closed connection when the wait failed (see Error).
    MessageConnection Accept();

private:
    void Release();

    int descriptor_ = -1;
    int error_ = 0;
    std::string path_;
    std::uint64_t device_ = 0;  // identity of the file this listener made
    std::uint64_t inode_ = 0;
};

}  // namespace vesker::platform
