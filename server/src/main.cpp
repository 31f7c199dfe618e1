// orvanta-server: starts the reference platform server and serves until it is
// sent SIGINT or SIGTERM.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <thread>

#include "api_routes.h"
#include "options.h"
#include "passwords.h"
#include "sign_in_throttle.h"
#include "store.h"
#include "web_client_files.h"

namespace {

namespace fs = std::filesystem;
using namespace server;

// Each keep-alive connection holds a worker while it is open, so there are
// enough of them for a few browsers and a load run.
constexpr std::size_t kWorkerThreads = 64;

int fail(const std::string& message, int status = 1) {
    std::cerr << "orvanta-server: " << message << std::endl;
    return status;
}

std::string openssl_error() {
    unsigned long code = ERR_get_error();
    if (code == 0) return "unknown TLS error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

url::Result<bool, std::string> prepare_data_dir(const fs::path& dir) {
    std::error_code ec;
    if (fs::create_directories(dir, ec)) {
        // The database holds password hashes and sessions: owner only.
        fs::permissions(dir, fs::perms::owner_all, ec);
    }
    if (ec || !fs::is_directory(dir)) return url::fail("cannot create the data folder " + dir.string());
    return true;
}

std::string origin_text(const std::string& address, int port) {
    bool ipv6 = address.find(':') != std::string::npos;
    return "https://" + (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + "/";
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = parse_options(std::span<char* const>(argv + 1, argv + argc));
    if (!parsed) return fail(parsed.error() + " (see --help)", 2);
    const ServerOptions& options = *parsed;
    if (options.show_help) {
        std::cout << usage_text();
        return 0;
    }

    if (auto ready = prepare_data_dir(options.data_dir); !ready) return fail(ready.error());
    if (auto started = start_password_hashing(); !started) return fail(started.error());
    auto store = Store::open(options.data_dir / "orvanta.sqlite3");
    if (!store) return fail(store.error());

    for (const auto& file : {options.cert_file, options.key_file})
        if (!fs::is_regular_file(file))
            return fail("TLS file " + file.string() + " not found; give --cert and --key (see --help)");
    std::string tls_error;
    httplib::SSLServer https([&](SSL_CTX& ctx) {
        SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
        if (SSL_CTX_use_certificate_chain_file(&ctx, options.cert_file.c_str()) != 1)
            tls_error = "cannot use certificate " + options.cert_file.string() + ": " + openssl_error();
        else if (SSL_CTX_use_PrivateKey_file(&ctx, options.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
            tls_error = "cannot use key " + options.key_file.string() + ": " + openssl_error();
        else if (SSL_CTX_check_private_key(&ctx) != 1)
            tls_error = "the key " + options.key_file.string() + " does not belong to the certificate";
        return tls_error.empty();
    });
    if (!https.is_valid()) return fail(tls_error.empty() ? "cannot set up TLS" : tls_error);

    // SIGINT and SIGTERM are taken by one thread, which stops the server; all
    // other threads (created after this) have them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    https.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    // Answers are small and written in pieces; without TCP_NODELAY each one
    // waits out the peer's delayed acknowledgement (about 40 ms).
    https.set_tcp_nodelay(true);
    https.set_keep_alive_max_count(1000);
    https.set_payload_max_length(kMaxRequestBody);
    https.set_error_handler(httplib::Server::HandlerWithResponse(fill_empty_error));
    https.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send_error(res, 500, "internal server error");
    });

    SignInThrottle throttle(options.throttle);
    add_api_routes(https, **store, throttle);
    add_web_client_routes(https, options.web_root);

    int port = options.port;
    if (port == 0)
        port = https.bind_to_any_port(options.address);
    else if (!https.bind_to_port(options.address, port))
        port = -1;
    if (port <= 0) return fail("cannot listen on " + options.address + " port " + std::to_string(options.port));

    std::atomic<bool> stopping = false;
    std::thread signal_waiter([&] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        stopping = true;
        https.stop();
    });

    if (!fs::is_regular_file(options.web_root / "index.html"))
        std::cerr << "orvanta-server: no web client in " << options.web_root.string()
                  << " (build web/ or give --web-root); the API works without it" << std::endl;
    std::cout << "orvanta-server: listening on " << origin_text(options.address, port) << " with data in "
              << options.data_dir.string() << std::endl;

    bool served = https.listen_after_bind();
    if (!stopping) pthread_kill(signal_waiter.native_handle(), SIGTERM);
    signal_waiter.join();
    if (!served && !stopping) return fail("the server stopped unexpectedly");
    std::cout << "orvanta-server: stopped" << std::endl;
    return 0;
}
