#include "data_folder.h"

#include "system/private_folder.h"

namespace platform::gtk {

// The web view's profile lives in a folder named after the application's
// identifier inside the user's data folder (and cache folder). Where no
// folder can be named the engine keeps its own default, silently.
WebKitWebContext* new_web_context(const std::string& identifier, std::string& cookie_file) {
    const char* data_home = g_get_user_data_dir();
    const char* cache_home = g_get_user_cache_dir();
    if (identifier.empty() || !data_home || !*data_home || !cache_home || !*cache_home)
        return webkit_web_context_new();
    gchar* data = g_build_filename(data_home, identifier.c_str(), nullptr);
    gchar* cache = g_build_filename(cache_home, identifier.c_str(), nullptr);
    for (const gchar* folder : {data, cache}) system::make_private_folder(folder);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, nullptr);
    // Cookies too: the engine keeps them in memory unless given a file, and
    // a session would then end with every window.
    gchar* cookies = g_build_filename(data, "cookies.sqlite", nullptr);
    cookie_file = cookies;
    g_free(cookies);
    g_free(data);
    g_free(cache);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    return context;
}

}  // namespace platform::gtk
