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

#include "base/error.h"
#include "sessions.h"

struct sqlite3;

namespace server {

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
    static base::Result<std::unique_ptr<Store>, base::Error> open(const std::filesystem::path& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    base::Result<bool, base::Error> setup_complete();

    // Stores the company and its first administrator together, once.
    base::Result<SetupOutcome, base::Error> complete_setup(const std::string& company_name,
                                                          const std::string& settings_json,
                                                          const std::string& username,
                                                          const std::string& password_hash);

    base::Result<std::optional<Company>, base::Error> company();
    base::Result<std::optional<Administrator>, base::Error> administrator(const std::string& username);

    // Times are Unix seconds, so that sessions outlive a restart.
    base::Status add_session(const SessionIdHash& id_hash, std::int64_t administrator_id,
                                               const std::string& csrf_token, std::int64_t expires_at,
                                               std::int64_t now);
    base::Result<std::optional<LiveSession>, base::Error> live_session(const SessionIdHash& id_hash, std::int64_t now);
    base::Status end_session(const SessionIdHash& id_hash);

private:
    explicit Store(sqlite3* db) : db_(db) {}
    base::Status create_tables();

    std::mutex mutex_;
    sqlite3* db_;
};

}  // namespace server
