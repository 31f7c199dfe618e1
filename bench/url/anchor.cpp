// The anchor parser: ada's single-file build, whose URL record is its
// url_aggregator (the serialisation with component offsets).
#include "anchor.h"

#include "ada.h"

namespace anchor {

struct Base {
    ada::url_aggregator url;
};

void BaseDeleter::operator()(Base* base) const { delete base; }

BasePtr parse_base(std::string_view input) {
    auto parsed = ada::parse<ada::url_aggregator>(input);
    if (!parsed) return nullptr;
    return BasePtr(new Base{std::move(*parsed)});
}

bool parse(std::string_view input, const Base* base) {
    auto parsed = ada::parse<ada::url_aggregator>(input, base ? &base->url : nullptr);
    return parsed.has_value();
}

}  // namespace anchor
