// orvanta-server: starts the reference platform server and serves until it is
// sent SIGINT or SIGTERM.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "api_routes.h"
#include "https_listener.h"
#include "options.h"
#include "passwords.h"
#include "sign_in_throttle.h"
#include "store.h"
#include "web_client_files.h"

namespace {

namespace fs = std::filesystem;
using namespace server;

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

using TlsContext = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

base::Result<TlsContext, base::Error> tls_context(const ServerOptions& options) {
    TlsContext context(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
    SSL_CTX* ctx = context.get();
    if (!ctx) return base::fail("cannot set up TLS: " + openssl_error());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Renegotiation asked for by a client costs the server a handshake each time.
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // An idle connection gives its record buffers back.
    SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
    if (SSL_CTX_use_certificate_chain_file(ctx, options.cert_file.c_str()) != 1)
        return base::fail("cannot use certificate " + options.cert_file.string() + ": " + openssl_error());
    if (SSL_CTX_use_PrivateKey_file(ctx, options.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
        return base::fail("cannot use key " + options.key_file.string() + ": " + openssl_error());
    if (SSL_CTX_check_private_key(ctx) != 1)
        return base::fail("the key " + options.key_file.string() + " does not belong to the certificate");
    return context;
}

base::Status prepare_data_dir(const fs::path& dir) {
    std::error_code ec;
    if (fs::create_directories(dir, ec)) {
        // The database holds password hashes and sessions: owner only.
        fs::permissions(dir, fs::perms::owner_all, ec);
    }
    if (ec || !fs::is_directory(dir)) return base::fail("cannot create the data folder " + dir.string());
    return base::Done{};
}

// Each connection holds a socket, and a file while it is served one; the
// rest (standard streams, the listener, the database and its journal,
// libraries) is kept for at most this many.
constexpr rlim_t descriptors_kept = 32;

// The connection caps the process's open-file limit allows, that limit
// raised to its hard limit first. Says so when the caps had to come down.
ConnectionCaps caps_for_open_files() {
    ConnectionCaps caps;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return caps;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur == RLIM_INFINITY) return caps;
    rlim_t fit = files.rlim_cur > descriptors_kept ? (files.rlim_cur - descriptors_kept) / 2 : 1;
    if (fit >= caps.total) return caps;
    caps.total = std::max<std::size_t>(fit, 1);
    caps.per_address = std::min(caps.per_address, caps.total);
    std::cerr << "orvanta-server: only " << files.rlim_cur << " open files are allowed (ulimit -n); serving at most "
              << caps.total << " connections at once" << std::endl;
    return caps;
}

std::string origin_text(const std::string& address, int port) {
    bool ipv6 = address.find(':') != std::string::npos;
    return "https://" + (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + "/";
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = parse_options(std::span<char* const>(argv + 1, argv + argc));
    if (!parsed) return fail(parsed.error().describe() + " (see --help)", 2);
    const ServerOptions& options = *parsed;
    if (options.show_help) {
        std::cout << usage_text();
        return 0;
    }

    if (auto ready = prepare_data_dir(options.data_dir); !ready) return fail(ready.error().describe());
    if (auto started = start_password_hashing(); !started) return fail(started.error().describe());
    auto store = Store::open(options.data_dir / "orvanta.sqlite3");
    if (!store) return fail(store.error().describe());

    for (const auto& file : {options.cert_file, options.key_file})
        if (!fs::is_regular_file(file))
            return fail("TLS file " + file.string() + " not found; give --cert and --key (see --help)");
    auto tls = tls_context(options);
    if (!tls) return fail(tls.error().describe());

    // SIGINT and SIGTERM are taken by one thread, which stops the server; all
    // other threads (created after this) have them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // A client that goes away mid-answer is a failed write, not the end of the server.
    signal(SIGPIPE, SIG_IGN);

    RequestRouter router;
    router.set_payload_max_length(max_request_body);
    router.set_error_handler(httplib::Server::HandlerWithResponse(fill_empty_error));
    router.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send_error(res, 500, "internal server error");
    });
    SignInThrottle throttle(options.throttle);
    add_api_routes(router, **store, throttle);
    add_web_client_routes(router, options.web_root);

    HttpsListener https(*tls->get(), router, caps_for_open_files());
    int port = https.bind(options.address, options.port);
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

    bool served = https.serve();
    if (!stopping) pthread_kill(signal_waiter.native_handle(), SIGTERM);
    signal_waiter.join();
    if (!served && !stopping) return fail("the server stopped unexpectedly");
    std::cout << "orvanta-server: stopped" << std::endl;
    return 0;
}
