#pragma once
// The request records of the platform API, read from JSON bodies and checked
// before anything is stored. The error text names the offending field.
#include <string>
#include <string_view>

#include "base/error.h"

namespace server {

inline constexpr std::size_t max_company_name_length = 200;  // characters
inline constexpr std::size_t max_username_length = 64;      // characters
inline constexpr std::size_t max_password_length = 1024;    // bytes

struct SetupRequest {
    std::string company_name;
    std::string company_settings_json;  // a JSON object, written compactly
    std::string username;
    std::string password;
};

struct SignInRequest {
    std::string username;
    std::string password;
};

base::Result<SetupRequest, base::Error> read_setup_request(std::string_view body);
base::Result<SignInRequest, base::Error> read_sign_in_request(std::string_view body);

}  // namespace server
