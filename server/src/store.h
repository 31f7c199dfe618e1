#pragma once
// The server's database: the company, its administrators and their sessions,
// in one SQLite file. Every call is one statement or one transaction; the
// connection is shared by the request threads behind a mutex.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sessions.h"
#include "url/result.h"

struct sqlite3;

namespace server {

struct Done {};

struct Company {
    std::string name;
    std::string settings_json;
};

struct Administrator {
    std::int64_t id = 0;
    std::string username;
    std::string password_hash;
};

struct LiveSession {
    std::int64_t administrator_id = 0;
    std::string username;
    std::string csrf_token;
};

enum class SetupOutcome { completed, already_complete };

class Store {
public:
    // Opens or creates the database file and brings its tables up to date.
    static url::Result<std::unique_ptr<Store>, std::string> open(const std::filesystem::path& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    url::Result<bool, std::string> setup_complete();

    // Stores the company and its first administrator together, once.
    url::Result<SetupOutcome, std::string> complete_setup(const std::string& company_name,
                                                          const std::string& settings_json,
                                                          const std::string& username,
                                                          const std::string& password_hash);

    url::Result<std::optional<Company>, std::string> company();
    url::Result<std::optional<Administrator>, std::string> administrator(const std::string& username);

    // Times are Unix seconds, so that sessions outlive a restart.
    url::Result<Done, std::string> add_session(const SessionIdHash& id_hash, std::int64_t administrator_id,
                                               const std::string& csrf_token, std::int64_t expires_at,
                                               std::int64_t now);
    url::Result<std::optional<LiveSession>, std::string> live_session(const SessionIdHash& id_hash, std::int64_t now);
    url::Result<Done, std::string> end_session(const SessionIdHash& id_hash);

private:
    explicit Store(sqlite3* db) : db_(db) {}
    url::Result<Done, std::string> create_tables();

    std::mutex mutex_;
    sqlite3* db_;
};

}  // namespace server
