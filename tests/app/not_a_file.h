#pragma once
// Sources that are names in a folder but not files: a named pipe with no writer, a
// link to a character device, a listening socket. A reader that opens a pipe and
// waits for a writer would hang its test; a watcher gives such a reader an empty
// pipe after a few seconds, so the test fails instead.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

namespace app {

enum class NotAFile { Pipe, Device, Socket };

// The test's name for such a source, and what the reader says it is.
inline const char* NotAFileName(NotAFile kind) {
    static const char* const names[] = {"Pipe", "Device", "Socket"};
    return names[static_cast<int>(kind)];
}

inline const char* NotAFileReason(NotAFile kind) {
    static const char* const reasons[] = {"it is a named pipe, not a file", "it is a device, not a file",
                                          "it is a socket, not a file"};
    return reasons[static_cast<int>(kind)];
}

inline void PrintTo(NotAFile kind, std::ostream* os) { *os << NotAFileName(kind); }

class NotAFileSource {
public:
    NotAFileSource(NotAFile kind, const std::string& path) : path_(path) {
        if (kind == NotAFile::Pipe) {
            if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
            watcher_ = std::thread([this] { Watch(); });
        } else if (kind == NotAFile::Device) {
            std::filesystem::create_symlink("/dev/null", path);
        } else {
            socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (socket_ < 0 || path.size() >= sizeof address.sun_path) throw std::runtime_error("no socket");
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 1) != 0)
                throw std::runtime_error("bind failed");
        }
    }
    ~NotAFileSource() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (watcher_.joinable()) watcher_.join();
        if (socket_ >= 0) ::close(socket_);
    }
    NotAFileSource(const NotAFileSource&) = delete;
    NotAFileSource& operator=(const NotAFileSource&) = delete;

private:
    // Every second after the first five, a writer comes and goes at once: a reader
    // blocked in its open gets an empty pipe.
    void Watch() {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; })) return;
        while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }

    std::string path_;
    int socket_ = -1;
    std::thread watcher_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
};

}  // namespace app
