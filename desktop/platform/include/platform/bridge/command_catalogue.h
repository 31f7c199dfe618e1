#pragma once
// The platform's built-in command areas: one declarative table, from which the
// permission catalogue of the access-control record is generated.
#include <span>
#include <string_view>

#include "platform/access_control.h"

namespace platform {

struct CatalogueEntry {
    std::string_view area;     // "core:window"
    std::string_view command;  // "start_dragging"
    bool in_default_set;       // allowed by the area's default permission set
};

// Every command of every built-in area, grouped by area.
std::span<const CatalogueEntry> platform_commands();

// The area that gathers the default sets of all the others, and their order
// in its default set.
inline constexpr std::string_view core_area = "core";
std::span<const std::string_view> core_default_set_order();

// The catalogue: per area a default set "default", and per command an
// "allow-" and a "deny-" permission; `core` only refers to the other areas'
// default sets.
PermissionCatalogue platform_command_catalogue();

// The bridge group of an area's commands: "core:window" -> "window".
std::string_view command_group(std::string_view area);

}  // namespace platform
