// url-conformance FILE...
//
// Checks the URL library against test files in the public conformance format:
// URL cases (input, base, then failure or the expected href and components)
// and domain cases (input, output; a null output means failure), which are
// checked through domain to ASCII and as the host of an https URL. Prints
// each failing case with what it got and what was expected, then
// "N passed, M failed"; exits 1 when a case fails.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.h"

using nlohmann::json;

namespace {

// Renders text as a compact JSON string literal with escapes; ill-formed UTF-8 in a got value is
// replaced rather than thrown on, and non-ASCII stays as it is.
std::string quote(const std::string& text) {
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

class Problems {
public:
    void add(std::string line) { lines_.push_back(std::move(line)); }
    // Records a line only when the values differ, so an empty Problems means the case passed.
    void compare(const char* what, const std::string& got, const std::string& expected) {
        if (got != expected) add(std::string(what) + ": got " + quote(got) + ", expected " + quote(expected));
    }
    bool empty() const { return lines_.empty(); }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// name doubles as the JSON key of the expected value; get turns the URL's view into a string to
// compare.
struct Component {
    const char* name;
    std::string (*get)(const url::Url&);
};

constexpr Component checked_components[] = {
    {"href", [](const url::Url& u) { return u.href(); }},
    {"protocol", [](const url::Url& u) { return std::string(u.protocol()); }},
    {"username", [](const url::Url& u) { return std::string(u.username()); }},
    {"password", [](const url::Url& u) { return std::string(u.password()); }},
    {"host", [](const url::Url& u) { return std::string(u.host()); }},
    {"hostname", [](const url::Url& u) { return std::string(u.hostname()); }},
    {"port", [](const url::Url& u) { return std::string(u.port()); }},
    {"pathname", [](const url::Url& u) { return std::string(u.pathname()); }},
    {"search", [](const url::Url& u) { return std::string(u.search()); }},
    {"hash", [](const url::Url& u) { return std::string(u.hash()); }},
};

Problems check_url_case(const json& test) {
    Problems problems;
    const std::string input = test["input"].get<std::string>();
    const bool expect_failure = test.value("failure", false);

    std::optional<url::Url> base;
    // Only a string base is parsed; a missing or null base leaves base empty, and input is then
    // parsed on its own.
    if (test.contains("base") && test["base"].is_string()) {
        auto parsed_base = url::parse(test["base"].get<std::string>());
        if (!parsed_base) {
            // A base that fails to parse ends the case: it passes when the case expects failure,
            // and is a problem otherwise.
            if (!expect_failure) problems.add("base failed: " + std::string(url::describe(parsed_base.error())));
            return problems;
        }
        base = std::move(parsed_base.value());
    }

    auto parsed = url::parse(input, base ? &*base : nullptr);
    if (!parsed) {
        if (!expect_failure) {
            problems.add("failed (" + std::string(url::describe(parsed.error())) + "), expected href " +
                         quote(test.value("href", "")));
        }
        return problems;
    }
    if (expect_failure) {
        problems.add("got href " + quote(parsed->href()) + ", expected failure");
        return problems;
    }
    // Only the components the case lists are compared, so a case may check href alone.
    for (const Component& component : checked_components) {
        if (test.contains(component.name)) {
            problems.compare(component.name, component.get(*parsed), test[component.name].get<std::string>());
        }
    }
    if (test.contains("origin")) {
        problems.compare("origin", parsed->origin().serialize(), test["origin"].get<std::string>());
    }
    return problems;
}

Problems check_domain_case(const json& test) {
    Problems problems;
    const std::string input = test["input"].get<std::string>();
    // A null output means both paths must fail; output is then empty and only appears in messages.
    const bool expect_failure = test["output"].is_null();
    const std::string output = expect_failure ? std::string() : test["output"].get<std::string>();

    auto ascii = url::domain_to_ascii(input);
    if (!ascii && !expect_failure) {
        problems.add("domain to ASCII failed (" + std::string(url::describe(ascii.error())) + "), expected " +
                     quote(output));
    } else if (ascii && expect_failure) {
        problems.add("domain to ASCII gave " + quote(ascii.value()) + ", expected failure");
    } else if (ascii) {
        problems.compare("domain to ASCII", ascii.value(), output);
    }

    // The same domain as the host of a URL.
    auto parsed = url::parse("https://" + input + "/x");
    if (!parsed && !expect_failure) {
        problems.add("as a host: failed (" + std::string(url::describe(parsed.error())) + "), expected " +
                     quote(output));
    } else if (parsed && expect_failure) {
        problems.add("as a host: got href " + quote(parsed->href()) + ", expected failure");
    } else if (parsed) {
        // Each getter and the href are checked against output, and the path must stay "/x".
        problems.compare("host", std::string(parsed->host()), output);
        problems.compare("hostname", std::string(parsed->hostname()), output);
        problems.compare("pathname", std::string(parsed->pathname()), "/x");
        problems.compare("href", parsed->href(), "https://" + output + "/x");
    }
    return problems;
}

// A case this runner cannot read, e.g. from a file of another format.
bool is_readable_case(const json& test) {
    // Callers check that "input" exists first; a case with an "output" key is read as a domain
    // case and its other keys are not checked.
    if (!test["input"].is_string()) return false;
    if (test.contains("output")) return test["output"].is_null() || test["output"].is_string();
    if (test.contains("base") && !test["base"].is_null() && !test["base"].is_string()) return false;
    for (const Component& component : checked_components) {
        if (test.contains(component.name) && !test[component.name].is_string()) return false;
    }
    if (test.contains("origin") && !test["origin"].is_string()) return false;
    // failure, when present, must be a boolean so that test.value in check_url_case can read it.
    return !test.contains("failure") || test["failure"].is_boolean();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: url-conformance FILE...\n";
        return 2;
    }
    int passed = 0;
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i]);
        // Parse errors return a discarded value instead of throwing, and a file that did not open
        // gives null; either fails the array check below.
        json cases = file ? json::parse(file, nullptr, /*allow_exceptions=*/false) : json();
        if (!cases.is_array()) {
            std::cerr << argv[i] << ": not a readable JSON array of test cases\n";
            // One unreadable file stops the run with exit code 2, before any summary is printed.
            return 2;
        }
        for (const json& test : cases) {
            // Entries that are not objects with an input, such as comment lines, are skipped and
            // counted nowhere.
            if (!test.is_object() || !test.contains("input")) continue;  // comments
            if (!is_readable_case(test)) {
                // A malformed case counts as a failure, so it cannot pass silently.
                ++failed;
                std::cout << "FAIL " << argv[i] << ": not a URL or domain case: " << quote(test.dump()) << "\n";
                continue;
            }
            // The presence of "output" alone picks a domain case over a URL case.
            Problems problems = test.contains("output") ? check_domain_case(test) : check_url_case(test);
            if (problems.empty()) {
                ++passed;
                continue;
            }
            ++failed;
            const std::string input = test["input"].get<std::string>();
            std::cout << "FAIL " << argv[i] << ": input " << quote(input);
            // The base is shown only when it is a string, as only then would check_url_case have
            // used it.
            if (test.contains("base") && test["base"].is_string()) {
                std::cout << " base " << quote(test["base"].get<std::string>());
            }
            std::cout << "\n";
            for (const std::string& line : problems.lines()) std::cout << "  " << line << "\n";
        }
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    // Exit 0 only when no case failed, malformed ones included; 1 otherwise.
    return failed == 0 ? 0 : 1;
}
