/*
 * Checks the HTML that no_connection_page builds. For each listed failure it must show the
 * heading, that failure's own text and a "Повторить" button carrying the address in data-url, and
 * no two failures may share a text. Markup in the heading or the address must come out escaped.
 */
#include "recovery/no_connection_page.h"

#include <gtest/gtest.h>

#include <set>

#include "texts.h"

namespace platform {
namespace {

// The distinct-text check compares against this array's length, so a value listed twice would make
// it fail.
const ConnectionFailure every_failure[] = {ConnectionFailure::no_connection, ConnectionFailure::untrusted_certificate,
                                           ConnectionFailure::unknown_name, ConnectionFailure::no_answer};

TEST(NoConnectionPage, SaysWhyInRussianAndOffersToTryAgain) {
    std::set<std::string_view> reasons;
    for (ConnectionFailure failure : every_failure) {
        const std::string page = no_connection_page("Нет связи с сервером Orvanta", failure, "https://orvanta.test/");
        EXPECT_NE(page.find("<h1>Нет связи с сервером Orvanta</h1>"), std::string::npos);
        EXPECT_NE(page.find("<p>" + std::string(texts::connection_failure(failure)) + "</p>"), std::string::npos);
        EXPECT_NE(page.find("data-url=\"https://orvanta.test/\">Повторить</button>"), std::string::npos);
        reasons.insert(texts::connection_failure(failure));
    }
    EXPECT_EQ(reasons.size(), std::size(every_failure));  // a text of its own for each
}

TEST(NoConnectionPage, NeitherTheHeadingNorTheAddressCanAddMarkup) {
    const std::string page = no_connection_page("<b>A & B</b>", ConnectionFailure::no_answer,
                                                "https://orvanta.test/?q=\"><script>alert(1)</script>'");
    // Each special character maps to its entity: & to &amp;, < and > to &lt; and &gt;, a double
    // quote to &quot; and an apostrophe to &#39;.
    EXPECT_NE(page.find("<h1>&lt;b&gt;A &amp; B&lt;/b&gt;</h1>"), std::string::npos);
    EXPECT_NE(page.find("data-url=\"https://orvanta.test/?q=&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&#39;\""),
              std::string::npos);
    // No raw tag from either input may survive anywhere in the page.
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
}

}  // namespace
}  // namespace platform
