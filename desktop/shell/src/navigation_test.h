#pragma once
// The main window's navigation test: only targets of the public origin.
#include <string_view>

#include "url/url.h"

namespace shell {

class PublicOriginNavigationTest {
public:
    explicit PublicOriginNavigationTest(url::Origin public_origin) : public_origin_(std::move(public_origin)) {}

    // One parse and one origin comparison; an unparsable target is refused.
    bool operator()(std::string_view target) const {
        auto parsed = url::parse(target);
        return parsed && parsed->origin() == public_origin_;
    }

private:
    url::Origin public_origin_;
};

}  // namespace shell
