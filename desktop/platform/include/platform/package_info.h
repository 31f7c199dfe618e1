/*
 * The package's own record: name, semantic version, authors, description and package name.
 */
#pragma once
#include <string>

#include "platform/semver.h"

namespace platform {

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

}  // namespace platform
