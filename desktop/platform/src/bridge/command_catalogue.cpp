/*
 * Holds the one table of platform commands and turns it into a PermissionCatalogue. Each command
 * row carries its area and whether it belongs to that area's default set.
 * platform_command_catalogue first gives the core area a default set naming each area's own
 * default set, in core_default_sets order. It then walks the table: each command yields an allow-
 * and a deny- permission in its area, and only the allow identifier of an in_default command joins
 * that area's default set. Nothing is cached; each call builds a fresh catalogue from constant
 * tables.
 */
#include "platform/bridge/command_catalogue.h"

#include <algorithm>
#include <array>
#include <string>

namespace platform {
namespace {

// Named values for CatalogueEntry's third field, so each row reads as granted by default or
// granted one by one.
constexpr bool in_default = true;
constexpr bool on_request = false;

// The one list of the platform's commands. Reading commands are mostly in
// their area's default set; commands that change windows, web views or the
// application are granted one by one.
constexpr CatalogueEntry commands[] = {
    // core:app
    {"core:app", "app_name", in_default},
    {"core:app", "app_version", in_default},
    {"core:app", "platform_version", in_default},
    {"core:app", "identifier", in_default},
    {"core:app", "default_window_icon", in_default},
    {"core:app", "show_app", in_default},
    {"core:app", "hide_app", in_default},
    {"core:app", "list_data_stores", in_default},
    {"core:app", "remove_data_store", on_request},
    {"core:app", "set_app_theme", on_request},
    {"core:app", "set_dock_visibility", on_request},
    {"core:app", "exit", on_request},
    {"core:app", "restart", on_request},
    {"core:app", "set_activation_policy", on_request},
    {"core:app", "open_url", on_request},
    {"core:app", "set_badge_count", on_request},
    // core:event
    {"core:event", "listen", in_default},
    {"core:event", "unlisten", in_default},
    {"core:event", "emit", in_default},
    {"core:event", "emit_to", in_default},
    // core:image
    {"core:image", "new_image", in_default},
    {"core:image", "from_bytes", in_default},
    {"core:image", "from_path", in_default},
    {"core:image", "rgba", in_default},
    {"core:image", "size", in_default},
    // core:menu
    {"core:menu", "new_menu", in_default},
    {"core:menu", "append_item", in_default},
    {"core:menu", "prepend_item", in_default},
    {"core:menu", "insert_item", in_default},
    {"core:menu", "remove_item", in_default},
    {"core:menu", "remove_at", in_default},
    {"core:menu", "list_items", in_default},
    {"core:menu", "get_item", in_default},
    {"core:menu", "popup", in_default},
    {"core:menu", "create_default", in_default},
    {"core:menu", "set_as_app_menu", in_default},
    {"core:menu", "set_as_window_menu", in_default},
    {"core:menu", "item_text", in_default},
    {"core:menu", "set_item_text", in_default},
    {"core:menu", "is_item_enabled", in_default},
    {"core:menu", "set_item_enabled", in_default},
    {"core:menu", "set_accelerator", in_default},
    {"core:menu", "is_checked", in_default},
    {"core:menu", "set_checked", in_default},
    {"core:menu", "set_item_icon", in_default},
    {"core:menu", "set_as_help_menu", in_default},
    {"core:menu", "set_as_windows_menu", in_default},
    // core:path
    {"core:path", "resolve_directory", in_default},
    {"core:path", "resolve", in_default},
    {"core:path", "normalize", in_default},
    {"core:path", "join", in_default},
    {"core:path", "dirname", in_default},
    {"core:path", "extname", in_default},
    {"core:path", "basename", in_default},
    {"core:path", "is_absolute", in_default},
    // core:resources
    {"core:resources", "close", in_default},
    // core:tray
    {"core:tray", "new_tray", in_default},
    {"core:tray", "find_tray", in_default},
    {"core:tray", "remove_tray", in_default},
    {"core:tray", "set_icon", in_default},
    {"core:tray", "set_menu", in_default},
    {"core:tray", "set_tooltip", in_default},
    {"core:tray", "set_title", in_default},
    {"core:tray", "set_visible", in_default},
    {"core:tray", "set_icon_template", in_default},
    {"core:tray", "set_menu_on_left_click", in_default},
    {"core:tray", "tray_rect", in_default},
    {"core:tray", "set_temp_dir", in_default},
    // core:webview
    {"core:webview", "list_webviews", in_default},
    {"core:webview", "webview_position", in_default},
    {"core:webview", "webview_size", in_default},
    {"core:webview", "webview_url", in_default},
    {"core:webview", "create_webview", on_request},
    {"core:webview", "create_webview_window", on_request},
    {"core:webview", "close_webview", on_request},
    {"core:webview", "reparent_webview", on_request},
    {"core:webview", "set_webview_focus", on_request},
    {"core:webview", "set_webview_position", on_request},
    {"core:webview", "set_webview_size", on_request},
    {"core:webview", "set_webview_zoom", on_request},
    {"core:webview", "set_webview_background", on_request},
    {"core:webview", "show_webview", on_request},
    {"core:webview", "hide_webview", on_request},
    {"core:webview", "navigate", on_request},
    {"core:webview", "reload", on_request},
    {"core:webview", "clear_browsing_data", on_request},
    // core:window
    {"core:window", "list_windows", in_default},
    {"core:window", "scale_factor", in_default},
    {"core:window", "inner_position", in_default},
    {"core:window", "outer_position", in_default},
    {"core:window", "inner_size", in_default},
    {"core:window", "outer_size", in_default},
    {"core:window", "is_fullscreen", in_default},
    {"core:window", "is_minimized", in_default},
    {"core:window", "is_maximized", in_default},
    {"core:window", "is_focused", in_default},
    {"core:window", "is_decorated", in_default},
    {"core:window", "is_resizable", in_default},
    {"core:window", "is_maximizable", in_default},
    {"core:window", "is_minimizable", in_default},
    {"core:window", "is_closable", in_default},
    {"core:window", "is_visible", in_default},
    {"core:window", "is_enabled", in_default},
    {"core:window", "title", in_default},
    {"core:window", "current_monitor", in_default},
    {"core:window", "primary_monitor", in_default},
    {"core:window", "monitor_from_point", in_default},
    {"core:window", "available_monitors", in_default},
    {"core:window", "cursor_position", in_default},
    {"core:window", "theme", in_default},
    {"core:window", "is_always_on_top", in_default},
    {"core:window", "is_on_all_workspaces", in_default},
    {"core:window", "window_label", in_default},
    {"core:window", "window_icon", in_default},
    {"core:window", "create_window", on_request},
    {"core:window", "center", on_request},
    {"core:window", "request_user_attention", on_request},
    {"core:window", "set_enabled", on_request},
    {"core:window", "set_resizable", on_request},
    {"core:window", "set_maximizable", on_request},
    {"core:window", "set_minimizable", on_request},
    {"core:window", "set_closable", on_request},
    {"core:window", "set_title", on_request},
    {"core:window", "maximize", on_request},
    {"core:window", "unmaximize", on_request},
    {"core:window", "minimize", on_request},
    {"core:window", "unminimize", on_request},
    {"core:window", "show", on_request},
    {"core:window", "hide", on_request},
    {"core:window", "close", on_request},
    {"core:window", "destroy", on_request},
    {"core:window", "set_decorations", on_request},
    {"core:window", "set_shadow", on_request},
    {"core:window", "set_effects", on_request},
    {"core:window", "set_always_on_top", on_request},
    {"core:window", "set_always_on_bottom", on_request},
    {"core:window", "set_content_protected", on_request},
    {"core:window", "set_size", on_request},
    {"core:window", "set_min_size", on_request},
    {"core:window", "set_max_size", on_request},
    {"core:window", "set_size_constraints", on_request},
    {"core:window", "set_position", on_request},
    {"core:window", "set_fullscreen", on_request},
    {"core:window", "set_focus", on_request},
    {"core:window", "set_icon", on_request},
    {"core:window", "set_skip_taskbar", on_request},
    {"core:window", "set_cursor_grab", on_request},
    {"core:window", "set_cursor_visible", on_request},
    {"core:window", "set_cursor_icon", on_request},
    {"core:window", "set_cursor_position", on_request},
    {"core:window", "set_ignore_cursor_events", on_request},
    {"core:window", "start_dragging", on_request},
    {"core:window", "start_resize_dragging", on_request},
    {"core:window", "set_progress_bar", on_request},
    {"core:window", "set_badge_count", on_request},
    {"core:window", "set_badge_label", on_request},
    {"core:window", "set_overlay_icon", on_request},
    {"core:window", "set_title_bar_style", on_request},
    {"core:window", "set_theme", on_request},
    {"core:window", "set_background_color", on_request},
    {"core:window", "toggle_maximize", on_request},
    {"core:window", "set_visible_on_all_workspaces", on_request},
    {"core:window", "set_window_controls_position", on_request},
    {"core:window", "set_focusable", on_request},
    {"core:window", "set_simple_fullscreen", on_request},
};

// The nine areas whose default sets make up core's default set, in this order; each area of the
// commands table appears here once.
constexpr std::string_view core_default_sets[] = {
    "core:path", "core:event", "core:window", "core:webview", "core:app",
    "core:image", "core:resources", "core:menu", "core:tray",
};

// Used both as each set's identifier and as the last part of the references put in core's set, as
// in "core:path:default".
constexpr std::string_view default_set_identifier = "default";

// "set_min_size" -> "set-min-size"
std::string permission_suffix(std::string_view command) {
    // Only underscores change; the result gets an "allow-" or "deny-" prefix below.
    std::string text(command);
    std::replace(text.begin(), text.end(), '_', '-');
    return text;
}

PermissionSet empty_default_set() {
    // A set named by default_set_identifier, with an empty second field and no permissions yet;
    // entries are appended as commands are read.
    return PermissionSet{std::string(default_set_identifier), "", {}};
}

}  // namespace

// Both spans view static constexpr arrays, so they stay valid for the whole program.
std::span<const CatalogueEntry> platform_commands() { return commands; }

std::span<const std::string_view> core_default_set_order() { return core_default_sets; }

std::string_view command_group(std::string_view area) {
    // Takes the part after the last colon: "core:window" gives "window", and an area with no colon
    // is returned whole.
    auto colon = area.rfind(':');
    return colon == std::string_view::npos ? area : area.substr(colon + 1);
}

PermissionCatalogue platform_command_catalogue() {
    PermissionCatalogue catalogue;

    CommandArea& core = catalogue[std::string(core_area)];
    // The core area is set up before the loop. If the table held commands under the same area, the
    // check in the loop would keep this default set instead of replacing it.
    core.default_set = empty_default_set();
    // Appends one reference per area, such as "core:window:default", in core_default_sets order.
    for (auto area : core_default_sets)
        core.default_set->permissions.push_back(std::string(area) + ":" +
                                                std::string(default_set_identifier));

    for (const auto& entry : commands) {
        CommandArea& area = catalogue[std::string(entry.area)];
        // Operator[] creates an area on its first command, and a default set is made then, so
        // every area ends with one even if none of its commands is in_default.
        if (!area.default_set) area.default_set = empty_default_set();

        // The same command name in two areas, such as set_badge_count or set_icon, gives separate
        // permissions, since each area holds its own.
        const std::string suffix = permission_suffix(entry.command);
        // Example: {"core:window", "set_min_size", on_request} gives allow-set-min-size, allowing
        // set_min_size, and deny-set-min-size, denying it, and adds nothing to the default set.
        // "app_name" in core:app is in_default, so allow-app-name joins core:app's default set.
        Permission allow;
        allow.identifier = "allow-" + suffix;
        allow.allowed_commands = {std::string(entry.command)};
        Permission deny;
        deny.identifier = "deny-" + suffix;
        deny.denied_commands = {std::string(entry.command)};
        // Deny permissions never enter a default set; allow identifiers are appended in table
        // order.
        if (entry.in_default_set) area.default_set->permissions.push_back(allow.identifier);
        // emplace keeps any entry already stored under the identifier, so a command listed twice
        // in one area keeps its first permission.
        area.permissions.emplace(allow.identifier, std::move(allow));
        area.permissions.emplace(deny.identifier, std::move(deny));
    }
    return catalogue;
}

}  // namespace platform
