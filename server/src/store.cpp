/*
 * Keeps the server's data in one SQLite connection to a file made readable by its owner only.
 * open() makes the file private, opens it, refuses a read-only open, switches to WAL with full
 * sync, proves writes work with a committed write that changes nothing, and then creates or checks
 * the schema. Every later method takes mutex_, so the single connection serves one call at a time,
 * and prepares its statements per call through Statement with bound parameters. Failures come back
 * as error text that names a cause the person running the server can act on.
 */
#include "store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace server {
namespace {

// Must equal the user_version the schema script sets at its end; create_tables refuses any other
// nonzero version.
constexpr int schema_version = 1;

// Only constant text goes through exec(); every value travels as a bound
// parameter of a prepared statement.
constexpr const char* schema_sql = R"sql(
CREATE TABLE companies (
  id          INTEGER PRIMARY KEY CHECK (id = 1),
  name        TEXT NOT NULL,
  settings    TEXT NOT NULL,
  created_at  INTEGER NOT NULL
);
CREATE TABLE administrators (
  id            INTEGER PRIMARY KEY,
  username      TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created_at    INTEGER NOT NULL
);
CREATE TABLE sessions (
  id_hash          BLOB PRIMARY KEY,
  administrator_id INTEGER NOT NULL REFERENCES administrators(id) ON DELETE CASCADE,
  csrf_token       TEXT NOT NULL,
  expires_at       INTEGER NOT NULL
);
CREATE INDEX sessions_by_expiry ON sessions(expires_at);
PRAGMA user_version = 1;
)sql";

// Reads the connection's latest error, so it must be called before another call on `db` replaces
// it.
std::string failure(sqlite3* db, std::string_view what) {
    return std::string(what) + ": " + sqlite3_errmsg(db);
}

// Owns one prepared statement and finalizes it on destruction; copying is deleted so it is
// finalized once. A failed prepare leaves it not ready, and callers check ready() before stepping.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        // A length of -1 makes SQLite read the SQL up to its NUL.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ready() const { return stmt_ != nullptr; }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` need not outlive the bind; indices
    // are 1-based, matching ?1, ?2 in the SQL.
    Statement& text(int i, const std::string& value) {
        sqlite3_bind_text(stmt_, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& blob(int i, const SessionIdHash& value) {
        sqlite3_bind_blob(stmt_, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& integer(int i, std::int64_t value) {
        sqlite3_bind_int64(stmt_, i, value);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code
    int step() { return sqlite3_step(stmt_); }
    // Valid only after step() returned SQLITE_ROW. The length comes from sqlite3_column_bytes,
    // read after the text as SQLite requires; a NULL column gives an empty string.
    std::string column_text(int i) {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
    }
    std::int64_t column_integer(int i) { return sqlite3_column_int64(stmt_, i); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// sqlite3_exec runs every statement in `sql`, which is how the whole schema script goes through in
// one call.
base::Status exec(sqlite3* db, const char* sql, std::string_view what) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return base::fail(failure(db, what));
    return base::Done{};
}

// Runs one statement that returns no rows.
base::Status run(sqlite3* db, Statement& statement, std::string_view what) {
    // Any result but SQLITE_DONE, a returned row included, counts as a failure; a statement that
    // did not prepare reports its prepare error through failure().
    if (!statement.ready() || statement.step() != SQLITE_DONE) return base::fail(failure(db, what));
    return base::Done{};
}

std::string cannot_write(const std::filesystem::path& folder, const std::string& cause) {
    return "cannot write the database in the data folder " + folder.string() + ": " + cause;
}

// The cause named for a system error, or "" when it has no plainer name.
std::string plain_cause(int system) {
    // The errno values that a person can act on; everything else is left to SQLite's own message.
    if (system == ENOSPC || system == EDQUOT) return "the disk is full";
    if (system == EROFS) return "it is read-only";
    if (system == EACCES || system == EPERM) return "permission denied";
    return "";
}

// Why the database in `folder` could not be written, named so that the
// person starting the server can act on it (SQLite itself says "disk I/O
// error" for a full disk).
std::string write_failure(sqlite3* db, const std::filesystem::path& folder) {
    // SQLite's own result code is checked first, then the system errno it recorded. E.g. a full
    // disk reported as SQLITE_IOERR with errno ENOSPC still reads "the disk is full"; a cause with
    // no plain name gets SQLite's message with strerror appended when an errno was recorded.
    int code = sqlite3_errcode(db);
    int system = sqlite3_system_errno(db);
    if (code == SQLITE_FULL) return cannot_write(folder, "the disk is full");
    if (code == SQLITE_READONLY) return cannot_write(folder, "it is read-only");
    if (code == SQLITE_PERM) return cannot_write(folder, "permission denied");
    if (auto cause = plain_cause(system); !cause.empty()) return cannot_write(folder, cause);
    return cannot_write(folder, std::string(sqlite3_errmsg(db)) +
                                    (system ? std::string(" (") + std::strerror(system) + ")" : ""));
}

// Makes the database file, or takes an existing one, readable by its owner
// only, whatever the folder's mode: it holds password hashes and session
// tokens. SQLite gives the journal files it makes the database's mode.
base::Status make_private(const std::filesystem::path& file) {
    // O_CREAT with mode 0600 makes a new file owner-only, and fchmod brings an existing file to
    // the same mode. Opening read-write also finds an unwritable folder or file here, with errno
    // naming why.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        int system = errno;
        auto cause = plain_cause(system);
        return base::fail(cannot_write(file.parent_path(), cause.empty() ? std::strerror(system) : cause));
    }
    // The descriptor is closed before the result is looked at, so no failure path leaves it open.
    bool tightened = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!tightened) return base::fail(cannot_write(file.parent_path(), "its mode cannot be set to owner only"));
    // Journal files left by an older server keep theirs.
    for (const char* journal : {"-wal", "-shm"}) ::chmod((file.string() + journal).c_str(), 0600);
    return base::Done{};
}

}  // namespace

base::Result<std::unique_ptr<Store>, base::Error> Store::open(const std::filesystem::path& file) {
    // Made here rather than by SQLite, which on a folder it cannot write
    // falls back to reading and names that attempt's error instead.
    if (auto made = make_private(file); !made) return base::fail(made.error());
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The store owns the handle from here on, so even a failed open is closed by the destructor;
    // write_failure reads the handle's error before that happens.
    std::unique_ptr<Store> store(new Store(db));
    const auto folder = file.parent_path();
    if (rc != SQLITE_OK) return base::fail(write_failure(db, folder));
    // SQLite opens a file it cannot write read-only, without a word; every
    // write would then fail while reads went on.
    if (sqlite3_db_readonly(db, "main") == 1) return base::fail(cannot_write(folder, "it is read-only"));

    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    // WAL with synchronous=FULL: a committed setup or sign-in is on disk before
    // its answer leaves, so it survives a killed process and a power cut.
    {
        Statement wal(db, "PRAGMA journal_mode = WAL");
        if (!wal.ready() || wal.step() != SQLITE_ROW || wal.column_text(0) != "wal")
            return base::fail(write_failure(db, folder));
    }
    // foreign_keys is set per connection and is what makes deleting an administrator remove its
    // sessions.
    for (const char* pragma : {"PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"})
        if (auto done = exec(db, pragma, "cannot set up the database connection"); !done) return base::fail(done.error());

    // A write that changes nothing, committed, so that a folder or disk that
    // takes no writes is found now rather than at the first sign-in.
    std::string rewrite_version;
    {
        Statement version(db, "PRAGMA user_version");
        if (!version.ready() || version.step() != SQLITE_ROW) return base::fail(write_failure(db, folder));
        rewrite_version = "PRAGMA user_version = " + std::to_string(version.column_integer(0));
    }
    // BEGIN IMMEDIATE takes the write lock at once, so a disk or folder that refuses writes fails
    // here or at COMMIT.
    for (const char* step : {"BEGIN IMMEDIATE", rewrite_version.c_str(), "COMMIT"})
        if (sqlite3_exec(db, step, nullptr, nullptr, nullptr) != SQLITE_OK) return base::fail(write_failure(db, folder));

    // Runs only once writes are known to work, so a new file gets its tables from a connection
    // that can write them.
    if (auto created = store->create_tables(); !created) return base::fail(created.error());
    return store;
}

Store::~Store() { sqlite3_close(db_); }

// Called from open() before the store is shared, so it runs without mutex_. Version 0 is a new
// database and gets the schema; the current version needs nothing; any other is refused.
base::Status Store::create_tables() {
    Statement version(db_, "PRAGMA user_version");
    if (!version.ready() || version.step() != SQLITE_ROW) return base::fail(failure(db_, "cannot read the schema version"));
    auto current = version.column_integer(0);
    if (current == schema_version) return base::Done{};
    if (current != 0)
        return base::fail("the database has schema version " + std::to_string(current) + ", this server knows " +
                         std::to_string(schema_version));
    // The tables and the script's closing user_version change go in one transaction, and a failed
    // script is rolled back.
    if (auto begun = exec(db_, "BEGIN IMMEDIATE", "cannot create the tables"); !begun) return begun;
    if (auto made = exec(db_, schema_sql, "cannot create the tables"); !made) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return made;
    }
    return exec(db_, "COMMIT", "cannot create the tables");
}

// True once the single company row exists.
base::Result<bool, base::Error> Store::setup_complete() {
    std::lock_guard lock(mutex_);
    Statement query(db_, "SELECT EXISTS (SELECT 1 FROM companies)");
    if (!query.ready() || query.step() != SQLITE_ROW) return base::fail(failure(db_, "cannot read the setup state"));
    return query.column_integer(0) != 0;
}

base::Result<SetupOutcome, base::Error> Store::complete_setup(const std::string& company_name,
                                                             const std::string& settings_json,
                                                             const std::string& username,
                                                             const std::string& password_hash) {
    std::lock_guard lock(mutex_);
    const std::string_view what = "cannot store the company and its administrator";
    // BEGIN IMMEDIATE holds the write lock from the check onwards, so of two setups racing, even
    // on other connections, only one finds no company and inserts.
    if (auto begun = exec(db_, "BEGIN IMMEDIATE", what); !begun) return base::fail(begun.error());

    // The lambda lets every early return reach one place that decides between ROLLBACK and COMMIT.
    auto outcome = [&]() -> base::Result<SetupOutcome, base::Error> {
        Statement exists(db_, "SELECT EXISTS (SELECT 1 FROM companies)");
        if (!exists.ready() || exists.step() != SQLITE_ROW) return base::fail(failure(db_, what));
        if (exists.column_integer(0) != 0) return SetupOutcome::already_complete;

        // The company always gets id 1, which the table's CHECK requires, so a second company
        // cannot be stored.
        Statement company(db_, "INSERT INTO companies (id, name, settings, created_at) VALUES (1, ?1, ?2, unixepoch())");
        company.text(1, company_name).text(2, settings_json);
        if (auto done = run(db_, company, what); !done) return base::fail(done.error());

        Statement admin(db_, "INSERT INTO administrators (username, password_hash, created_at) VALUES (?1, ?2, unixepoch())");
        admin.text(1, username).text(2, password_hash);
        if (auto done = run(db_, admin, what); !done) return base::fail(done.error());
        return SetupOutcome::completed;
    }();

    // already_complete rolls back as well: it wrote nothing but still holds the transaction.
    if (!outcome || *outcome != SetupOutcome::completed) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return outcome;
    }
    if (auto committed = exec(db_, "COMMIT", what); !committed) {
        // A failed COMMIT can leave the transaction open; rolling it back keeps the next BEGIN
        // IMMEDIATE on this connection from failing.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return base::fail(committed.error());
    }
    return outcome;
}

base::Result<std::optional<Company>, base::Error> Store::company() {
    std::lock_guard lock(mutex_);
    // No row means setup has not happened, which is nullopt rather than an error.
    Statement query(db_, "SELECT name, settings FROM companies WHERE id = 1");
    if (!query.ready()) return base::fail(failure(db_, "cannot read the company"));
    switch (query.step()) {
    case SQLITE_ROW: return std::optional<Company>(Company{query.column_text(0), query.column_text(1)});
    case SQLITE_DONE: return std::optional<Company>();
    default: return base::fail(failure(db_, "cannot read the company"));
    }
}

base::Result<std::optional<Administrator>, base::Error> Store::administrator(const std::string& username) {
    std::lock_guard lock(mutex_);
    // username is UNIQUE, so at most one row comes back; the comparison is exact, case included.
    Statement query(db_, "SELECT id, username, password_hash FROM administrators WHERE username = ?1");
    if (!query.ready()) return base::fail(failure(db_, "cannot read the administrators"));
    query.text(1, username);
    switch (query.step()) {
    case SQLITE_ROW:
        return std::optional<Administrator>(
            Administrator{query.column_integer(0), query.column_text(1), query.column_text(2)});
    case SQLITE_DONE: return std::optional<Administrator>();
    default: return base::fail(failure(db_, "cannot read the administrators"));
    }
}

// Times are whatever the caller passes; `now` and `expires_at` only need to be in the same unit.
base::Status Store::add_session(const SessionIdHash& id_hash, std::int64_t administrator_id,
                                                  const std::string& csrf_token, std::int64_t expires_at,
                                                  std::int64_t now) {
    std::lock_guard lock(mutex_);
    // Expired sessions are swept here, where sessions are made, so the table
    // stays as small as the number of live sessions.
    Statement sweep(db_, "DELETE FROM sessions WHERE expires_at <= ?1");
    sweep.integer(1, now);
    if (auto done = run(db_, sweep, "cannot remove expired sessions"); !done) return done;

    // id_hash is the primary key, so storing the same hash twice fails rather than replacing the
    // first session.
    Statement insert(db_, "INSERT INTO sessions (id_hash, administrator_id, csrf_token, expires_at) VALUES (?1, ?2, ?3, ?4)");
    insert.blob(1, id_hash).integer(2, administrator_id).text(3, csrf_token).integer(4, expires_at);
    return run(db_, insert, "cannot store the session");
}

base::Result<std::optional<LiveSession>, base::Error> Store::live_session(const SessionIdHash& id_hash,
                                                                         std::int64_t now) {
    std::lock_guard lock(mutex_);
    // The join also drops a session whose administrator is gone, and expires_at > now hides an
    // expired session that has not been swept yet.
    Statement query(db_,
                    "SELECT a.id, a.username, s.csrf_token FROM sessions AS s "
                    "JOIN administrators AS a ON a.id = s.administrator_id "
                    "WHERE s.id_hash = ?1 AND s.expires_at > ?2");
    if (!query.ready()) return base::fail(failure(db_, "cannot read the sessions"));
    query.blob(1, id_hash).integer(2, now);
    switch (query.step()) {
    case SQLITE_ROW:
        return std::optional<LiveSession>(
            LiveSession{query.column_integer(0), query.column_text(1), query.column_text(2)});
    case SQLITE_DONE: return std::optional<LiveSession>();
    default: return base::fail(failure(db_, "cannot read the sessions"));
    }
}

base::Status Store::end_session(const SessionIdHash& id_hash) {
    std::lock_guard lock(mutex_);
    // Ending a session that does not exist still succeeds: the DELETE finishes with SQLITE_DONE
    // and no rows.
    Statement remove(db_, "DELETE FROM sessions WHERE id_hash = ?1");
    remove.blob(1, id_hash);
    return run(db_, remove, "cannot end the session");
}

}  // namespace server
