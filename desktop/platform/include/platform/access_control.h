#pragma once
// The access-control record: the permission catalogue and the resolution that
// decides which bridge calls may run. Built once at start and never changed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

// ---- Permission catalogue: what the command areas offer. ----

struct Permission {
    std::string identifier;  // equal to its key in the area's map
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::optional<std::string> description;
    std::optional<std::vector<nlohmann::json>> allowed_scope_values;
    std::optional<std::vector<nlohmann::json>> denied_scope_values;
    std::optional<std::vector<std::string>> platforms;
    std::optional<std::uint64_t> version;  // positive when present
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;  // identifiers, in order
};

struct CommandArea {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSet> permission_sets;
    std::optional<nlohmann::json> global_scope_schema;
};

// Area key ("core:window") to area.
using PermissionCatalogue = std::map<std::string, CommandArea>;

// ---- Resolution: who may call what. ----

// Documents served by the application itself.
struct LocalContext {};
// Any other document whose URL matches the pattern (a glob over the URL text).
struct RemoteContext {
    std::string url_pattern;
};
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

using ScopeKey = std::uint64_t;

struct Grant {
    ExecutionContext context;
    std::vector<std::string> window_patterns;   // globs over window labels
    std::vector<std::string> webview_patterns;  // globs over web-view labels
    std::optional<ScopeKey> scope;
};

struct Scope {
    std::vector<nlohmann::json> allowed;
    std::vector<nlohmann::json> denied;
};

struct Resolution {
    // Command name, exactly as a bridge call names it, to its grants.
    std::map<std::string, std::vector<Grant>> allowed_commands;
    std::map<std::string, std::vector<Grant>> denied_commands;
    std::map<ScopeKey, Scope> command_scopes;
    std::map<std::string, Scope> global_scopes;  // by area key
    // When set, application commands from local documents are checked too.
    bool check_application_commands = false;
};

struct AccessControlRecord {
    PermissionCatalogue catalogue;
    Resolution resolution;
};

}  // namespace platform
