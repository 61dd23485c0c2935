#include "driver/http/RequestRules.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

namespace ravelt::driver {
namespace {

struct HostCase {
    std::string name;
    std::string host;
    bool loopback;
};

class LoopbackHostTest : public testing::TestWithParam<HostCase> {};

TEST_P(LoopbackHostTest, AcceptsOnlyLoopbackNamesWithTheBoundPort) {
    EXPECT_EQ(isLoopbackHost(GetParam().host, 27015), GetParam().loopback);
}

INSTANTIATE_TEST_SUITE_P(Hosts, LoopbackHostTest,
                         testing::Values(HostCase{"AddressWithPort", "127.0.0.1:27015", true},
                                         HostCase{"LocalhostWithPort", "localhost:27015", true},
                                         HostCase{"OtherPort", "127.0.0.1:27016", false},
                                         HostCase{"NoPort", "127.0.0.1", false},
                                         HostCase{"EmptyPort", "localhost:", false},
                                         HostCase{"LeadingZeroPort", "127.0.0.1:027015", false},
                                         HostCase{"RebindingName", "attacker.example:27015", false},
                                         HostCase{"LoopbackSubdomain", "localhost.attacker.example:27015", false},
                                         HostCase{"OtherLoopbackAddress", "127.0.0.2:27015", false},
                                         HostCase{"Ipv6Loopback", "[::1]:27015", false},
                                         HostCase{"Empty", "", false}),
                         tests::CaseName());

struct MediaTypeCase {
    std::string name;
    std::string contentType;
    bool json;
};

class JsonMediaTypeTest : public testing::TestWithParam<MediaTypeCase> {};

// The type and subtype compare without regard to letter case, and anything after a semicolon is
// ignored, with or without blanks around it. A +json suffix type, a longer subtype such as jsonp,
// or json only inside a parameter is rejected.
TEST_P(JsonMediaTypeTest, RecognisesJsonWithAnyParameters) {
    EXPECT_EQ(isJsonMediaType(GetParam().contentType), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    ContentTypes, JsonMediaTypeTest,
    testing::Values(MediaTypeCase{"Plain", "application/json", true},
                    MediaTypeCase{"WithCharset", "application/json; charset=utf-8", true},
                    MediaTypeCase{"WithoutBlankBeforeParameter", "application/json;charset=UTF-8", true},
                    MediaTypeCase{"OtherLetterCase", "Application/JSON", true},
                    MediaTypeCase{"BlankBeforeSemicolon", "application/json ; charset=utf-8", true},
                    MediaTypeCase{"TextPlain", "text/plain", false},
                    MediaTypeCase{"Form", "application/x-www-form-urlencoded", false},
                    MediaTypeCase{"Multipart", "multipart/form-data; boundary=x", false},
                    MediaTypeCase{"JsonSuffixType", "application/merge-patch+json", false},
                    MediaTypeCase{"LongerSubtype", "application/jsonp", false},
                    MediaTypeCase{"JsonAsParameter", "text/plain; type=application/json", false},
                    MediaTypeCase{"Empty", "", false}),
    tests::CaseName());

}  // namespace
}  // namespace ravelt::driver
