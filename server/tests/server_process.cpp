/*
 * Starts the server executable as a child process and talks to it through a pipe on its standard
 * output. spawn_server forks it, and read_port waits for the port line it prints. run_to_end
 * instead collects all of the child's output until it exits. ServerProcess keeps the child's pid
 * and pipe until end_with signals the child, reaps it and closes the pipe. test_certificate makes
 * one self-signed certificate per process, which the server and every client share.
 */
#include "server_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

extern char** environ;

namespace server_test {
namespace {

constexpr auto start_timeout = std::chrono::seconds(30);

// Reaps the child, retrying when a signal interrupts waitpid. A normal exit gives its exit code,
// and a signal death gives the signal number.
ExitStatus wait_for(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return {true, WEXITSTATUS(status), {}};
    return {false, WIFSIGNALED(status) ? WTERMSIG(status) : 0, {}};
}

// Starts the server, after `launcher` if it is not empty, with its
// standard output on a pipe; standard error goes there too when
// `with_errors`, else it stays the test's, so the server's complaints show
// in the test log.
int spawn_server(const std::vector<std::string>& launcher, const std::vector<std::string>& args, bool with_errors,
                 int& out_fd) {
    // Both pipe ends are closed in the child after dup2, so only its standard output (and error)
    // hold the write end. The parent closes its own write end after spawning, so reads see
    // end-of-file once the child and anything it started have closed theirs.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    if (with_errors) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);

    // The strings live in `copies` until after the spawn, so the char pointers in argv stay valid.
    // For example, launcher {"unshare", "--mount"} gives argv "unshare --mount <server> args…".
    std::vector<std::string> copies(launcher);
    copies.push_back(ORVANTA_SERVER_EXE);
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    // Without a launcher, argv[0] is the server's own path and is used as is. With one,
    // posix_spawnp searches PATH for the launcher's command.
    int rc = launcher.empty() ? posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                              : posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (rc != 0) {
        close(pipe_fds[0]);
        return -1;
    }
    out_fd = pipe_fds[0];
    return pid;
}

// Reads the server's standard output up to its "listening on" line and
// returns the port in it, or -1.
int read_port(int fd) {
    std::string seen;
    auto deadline = std::chrono::steady_clock::now() + start_timeout;
    const std::string marker = "listening on https://";
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Polling in 200 ms slices lets the deadline be checked even when the server prints
        // nothing.
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[512];
        ssize_t n = read(fd, buffer, sizeof buffer);
        // End-of-file or a read error means the server closed its output before reporting a port.
        if (n <= 0) return -1;
        seen.append(buffer, static_cast<std::size_t>(n));
        auto at = seen.find(marker);
        if (at == std::string::npos) continue;
        auto line_end = seen.find('\n', at);
        // Waits for the whole line, since a read may end in the middle of the port number.
        if (line_end == std::string::npos) continue;
        auto origin = seen.substr(at + marker.size(), line_end - at - marker.size());
        auto colon = origin.rfind(':');
        return colon == std::string::npos ? -1 : std::atoi(origin.c_str() + colon + 1);
    }
    return -1;
}

}  // namespace

TempDir::TempDir() {
    std::random_device random;
    // The pid and a random number keep folders apart for parallel test processes and for several
    // TempDirs in one process.
    path_ = fs::temp_directory_path() / ("orvanta-server-test-" + std::to_string(getpid()) + "-" +
                                         std::to_string(random()));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    fs::remove_all(path_, ec);
}

const TestCertificate& test_certificate() {
    // Function-local statics are made once, even across threads. The folder is constructed before
    // the certificate, so it outlives the certificate.
    static TempDir folder;
    static TestCertificate certificate = [] {
        TestCertificate made{folder.path() / "cert.pem", folder.path() / "key.pem"};
        std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
            made.key.string() + "' -out '" + made.cert.string() + "' 2>/dev/null";
        // If openssl fails, the paths are left empty, and callers check cert.empty() before using
        // them.
        if (std::system(command.c_str()) != 0) made = {};
        return made;
    }();
    return certificate;
}

ExitStatus run_to_end(const std::vector<std::string>& args, const std::vector<std::string>& launcher) {
    int out_fd = -1;
    int pid = spawn_server(launcher, args, /*with_errors=*/true, out_fd);
    if (pid < 0) return {false, -1, {}};
    // Read the output to its end; a server that keeps running past the
    // deadline is killed.
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + start_timeout;
    for (;;) {
        // The deadline is checked before each poll, so a server that never exits is killed.
        // Killing it closes the pipe, and the wait below reaps it.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{out_fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[512];
        ssize_t n = read(out_fd, buffer, sizeof buffer);
        // End-of-file means every writer has closed, normally because the server exited.
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(out_fd);
    auto ended = wait_for(pid);
    ended.output = std::move(output);
    return ended;
}

std::unique_ptr<ServerProcess> ServerProcess::start(const fs::path& data_dir,
                                                    const std::vector<std::string>& extra_args, std::string& error,
                                                    const std::vector<std::string>& launcher) {
    const auto& certificate = test_certificate();
    if (certificate.cert.empty()) {
        error = "openssl could not make the test certificate";
        return nullptr;
    }
    // Port 0 lets the server pick a free port, which read_port then learns from its output.
    std::vector<std::string> args = {"--data", data_dir.string(), "--cert", certificate.cert.string(),
                                     "--key", certificate.key.string(), "--port", "0"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    int out_fd = -1;
    int pid = spawn_server(launcher, args, /*with_errors=*/false, out_fd);
    if (pid < 0) {
        error = "cannot start " ORVANTA_SERVER_EXE;
        return nullptr;
    }
    int port = read_port(out_fd);
    // The child is killed and reaped before the error is built, so its exit status can be reported
    // and no zombie is left behind.
    if (port <= 0) {
        kill(pid, SIGKILL);
        auto ended = wait_for(pid);
        close(out_fd);
        error = "the server did not report a port; it ended with " + std::string(ended.exited ? "status " : "signal ") +
                std::to_string(ended.code);
        return nullptr;
    }
    return std::unique_ptr<ServerProcess>(new ServerProcess(pid, out_fd, port));
}

ServerProcess::~ServerProcess() {
    // A positive pid means the server is still running. After end_with, pid_ is -1, so the
    // destructor sends no second signal.
    if (pid_ > 0) end_with(SIGKILL);
}

std::unique_ptr<httplib::SSLClient> ServerProcess::client() const {
    // The client trusts only the test certificate, so connecting also checks that this server
    // presents it.
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
    client->set_ca_cert_path(test_certificate().cert.c_str());
    client->enable_server_certificate_verification(true);
    client->set_connection_timeout(std::chrono::seconds(5));
    client->set_read_timeout(std::chrono::seconds(30));
    return client;
}

std::size_t ServerProcess::memory_kib(std::string_view field) const {
    // The status file has lines such as "VmRSS:   12345 kB". strtoull skips the spaces after the
    // field name and stops at " kB", giving 12345. A missing file or field gives 0.
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field)) return std::strtoull(line.c_str() + field.size(), nullptr, 10);
    return 0;
}

ExitStatus ServerProcess::stop() { return end_with(SIGTERM); }

ExitStatus ServerProcess::kill_hard() { return end_with(SIGKILL); }

ExitStatus ServerProcess::end_with(int signal) {
    kill(pid_, signal);
    auto ended = wait_for(pid_);
    // The pipe stays open for the server's whole life and is closed only here, after the server
    // has been reaped.
    close(out_fd_);
    pid_ = -1;
    return ended;
}

}  // namespace server_test
