#include "api_requests.h"

#include <nlohmann/json.hpp>

namespace server {
namespace {

// ordered_json keeps the settings' keys in the order the administrator wrote them.
using json = nlohmann::ordered_json;

// Deeper documents are refused: writing them back out recurses once per level.
constexpr int max_depth = 32;

// Whether arrays and objects in `body` nest more than `limit` deep, found
// without building anything: the parser would build the whole deep value
// first, and copying or destroying it recurses once per level.
bool nested_deeper_than(std::string_view body, int limit) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : body) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

base::Result<json, base::Error> json_object(std::string_view body) {
    if (nested_deeper_than(body, max_depth))
        return base::fail("the body is nested deeper than " + std::to_string(max_depth) + " levels");
    // Invalid UTF-8 is a parse error too, so every stored text is valid UTF-8.
    json value = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return base::fail(std::string("the body is not valid JSON"));
    if (!value.is_object()) return base::fail(std::string("the body must be a JSON object"));
    return value;
}

std::size_t characters(const std::string& utf8) {
    std::size_t count = 0;
    for (unsigned char byte : utf8) count += (byte & 0xC0) != 0x80;
    return count;
}

// A required, non-empty text field; `limit` counts characters, or bytes when
// `limit_in_bytes`.
base::Result<std::string, base::Error> text_field(const json& object, const char* name, std::size_t limit,
                                                 bool limit_in_bytes = false) {
    auto field = object.find(name);
    if (field == object.end()) return base::fail(std::string(name) + " is missing");
    if (!field->is_string()) return base::fail(std::string(name) + " must be a string");
    auto text = field->get<std::string>();
    if (text.empty()) return base::fail(std::string(name) + " must not be empty");
    if ((limit_in_bytes ? text.size() : characters(text)) > limit)
        return base::fail(std::string(name) + " is longer than " + std::to_string(limit) +
                         (limit_in_bytes ? " bytes" : " characters"));
    return text;
}

}  // namespace

base::Result<SetupRequest, base::Error> read_setup_request(std::string_view body) {
    auto object = json_object(body);
    if (!object) return base::fail(object.error());

    auto company_name = text_field(*object, "company_name", max_company_name_length);
    if (!company_name) return base::fail(company_name.error());
    auto settings = object->find("company_settings");
    if (settings == object->end()) return base::fail(std::string("company_settings is missing"));
    if (!settings->is_object()) return base::fail(std::string("company_settings must be an object"));
    auto username = text_field(*object, "username", max_username_length);
    if (!username) return base::fail(username.error());
    auto password = text_field(*object, "password", max_password_length, true);
    if (!password) return base::fail(password.error());

    return SetupRequest{*company_name, settings->dump(), *username, *password};
}

base::Result<SignInRequest, base::Error> read_sign_in_request(std::string_view body) {
    auto object = json_object(body);
    if (!object) return base::fail(object.error());
    auto username = text_field(*object, "username", max_username_length);
    if (!username) return base::fail(username.error());
    auto password = text_field(*object, "password", max_password_length, true);
    if (!password) return base::fail(password.error());
    return SignInRequest{*username, *password};
}

}  // namespace server
