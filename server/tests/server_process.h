#pragma once
// Runs the real orvanta-server executable for a test: on a free loopback port,
// with a throwaway data folder and a throwaway self-signed certificate, and
// talks to it over HTTPS with a client that trusts only that certificate.
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace server_test {

namespace fs = std::filesystem;

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The certificate (for localhost and 127.0.0.1) and key, made once per run.
struct TestCertificate {
    fs::path cert;
    fs::path key;
};
const TestCertificate& test_certificate();

struct ExitStatus {
    bool exited = false;  // false: ended by a signal
    int code = 0;         // exit code or signal number
    std::string output;   // run_to_end: standard output and error together
};

// Runs orvanta-server to its end with the given arguments, started by
// `launcher` (a command and its arguments) when one is given, and returns
// how it ended.
ExitStatus run_to_end(const std::vector<std::string>& args, const std::vector<std::string>& launcher = {});

class ServerProcess {
public:
    // Starts the server with --data, --cert, --key, --port 0 and `extra_args`,
    // by `launcher` when one is given, and waits for it to report its port.
    // nullptr on failure, with the reason in `error`.
    static std::unique_ptr<ServerProcess> start(const fs::path& data_dir, const std::vector<std::string>& extra_args,
                                                std::string& error, const std::vector<std::string>& launcher = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    // The server's resident memory now, and the most it has had, in KiB,
    // from /proc; 0 if unreadable.
    std::size_t resident_kib() const { return memory_kib("VmRSS:"); }
    std::size_t peak_kib() const { return memory_kib("VmHWM:"); }
    std::unique_ptr<httplib::SSLClient> client() const;

    // SIGTERM and wait; or SIGKILL and wait.
    ExitStatus stop();
    ExitStatus kill_hard();

private:
    ServerProcess(int pid, int out_fd, int port) : pid_(pid), out_fd_(out_fd), port_(port) {}
    ExitStatus end_with(int signal);
    std::size_t memory_kib(std::string_view field) const;

    int pid_;
    int out_fd_;
    int port_;
};

}  // namespace server_test
