#pragma once
// The application manifest: the constant settings record an application is
// built with. Settings nothing reads at run time are left out.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "url/url.h"

namespace platform {

struct Identity {
    std::optional<std::string> product_name;
    std::optional<std::string> version;
    std::string identifier;  // reverse-domain form; names the web-view data folder
};

// A window the platform opens by itself at start.
struct WindowSettings {
    std::string label;
    std::string url;
    std::string title;
};

// A content-security policy: one text ("default-src 'self'; img-src *"), or
// directives already split into name -> sources.
using PolicyDirectives = std::map<std::string, std::vector<std::string>>;
using ContentSecurityPolicy = std::variant<std::string, PolicyDirectives>;

// The switch against policy changes: a flag that covers every directive, or
// the names of the directives it covers.
struct PolicyChangeSwitch {
    std::variant<bool, std::vector<std::string>> covers = false;

    bool covers_directive(std::string_view directive) const {
        if (auto* all = std::get_if<bool>(&covers)) return *all;
        for (const auto& name : std::get<std::vector<std::string>>(covers))
            if (name == directive) return true;
        return false;
    }
};

// Response headers added to every asset answer, each only when set.
struct HeaderAdditions {
    std::optional<std::string> access_control_allow_credentials;
    std::optional<std::string> access_control_allow_headers;
    std::optional<std::string> access_control_allow_methods;
    std::optional<std::string> access_control_expose_headers;
    std::optional<std::string> access_control_max_age;
    std::optional<std::string> cross_origin_embedder_policy;
    std::optional<std::string> cross_origin_opener_policy;
    std::optional<std::string> cross_origin_resource_policy;
    std::optional<std::string> permissions_policy;
    std::optional<std::string> referrer_policy;
    std::optional<std::string> service_worker_allowed;
    std::optional<std::string> timing_allow_origin;
    std::optional<std::string> x_content_type_options;

    // The headers that are set, by name, in the order above.
    std::vector<std::pair<std::string_view, std::string>> present() const;
};

// Serving local files to web content.
struct FileAccessScheme {
    bool enabled = false;
    std::vector<std::string> allowed_paths;
};

// How pages reach the bridge: directly, or through an isolation frame whose
// page lives in a folder.
struct BridgePattern {
    std::optional<std::filesystem::path> isolation_folder;  // empty: direct
};

struct SecuritySettings {
    std::optional<ContentSecurityPolicy> content_security_policy;
    std::optional<ContentSecurityPolicy> development_content_security_policy;
    bool freeze_prototype = false;
    PolicyChangeSwitch policy_change_switch;
    FileAccessScheme file_access_scheme;
    BridgePattern bridge_pattern;
    std::vector<std::string> capabilities;
    std::optional<HeaderAdditions> header_additions;
};

struct AppSettings {
    std::vector<WindowSettings> windows;
    bool global_api = false;  // a global convenience object for pages
};

// Where the web client comes from: a URL (served from elsewhere), a folder of
// built files, or a list of files.
using FrontEnd = std::variant<url::Url, std::filesystem::path, std::vector<std::filesystem::path>>;

struct BuildSettings {
    url::Url development_origin;
    FrontEnd front_end;
};

// How the web-view runtime reaches the machine (read by the Windows backend).
struct DownloadBootstrapper {
    bool silent = true;
};
struct FixedRuntime {
    std::filesystem::path folder;
};
using WebViewInstallMode = std::variant<DownloadBootstrapper, FixedRuntime>;

struct PackagingSettings {
    std::vector<std::string> icons;
    WebViewInstallMode webview_install;
};

struct Manifest {
    Identity identity;
    AppSettings app;
    SecuritySettings security;
    BuildSettings build;
    PackagingSettings packaging;
    std::map<std::string, std::string> plugins;  // name -> settings as JSON text
};

}  // namespace platform
