// Which proxy a request takes, read from the proxy variables: the variable
// for its scheme, lower case before upper case, no_proxy, credentials, and
// values that cannot be used.
#include "net/proxy_env.h"

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "net/http_error.h"

namespace {

using net::ProxyServer;
using net::ProxySettings;
using Env = std::map<std::string, std::string>;

struct ProxyCase {
    const char* name;
    Env env;
    std::string url;  // scheme://host
    std::optional<ProxyServer> proxy;
    std::string problem;  // the ProxyInvalid detail; "" when none is expected
};

ProxyServer server(std::string host, int port, std::string user = "", std::string password = "") {
    return ProxyServer{std::move(host), port, std::move(user), std::move(password)};
}

class ProxyChoice : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyChoice, FromTheVariables) {
    const ProxyCase& c = GetParam();
    const ProxySettings settings = ProxySettings::Read([&](const char* name) -> const char* {
        const auto found = c.env.find(name);
        return found == c.env.end() ? nullptr : found->second.c_str();
    });
    const auto sep = c.url.find("://");
    const std::string scheme = c.url.substr(0, sep);
    const std::string host = c.url.substr(sep + 3);
    try {
        const std::optional<ProxyServer> proxy = settings.proxyFor(scheme, host);
        EXPECT_EQ(c.problem, "") << "no failure";
        ASSERT_EQ(proxy.has_value(), c.proxy.has_value());
        if (proxy) {
            EXPECT_EQ(proxy->host, c.proxy->host);
            EXPECT_EQ(proxy->port, c.proxy->port);
            EXPECT_EQ(proxy->user, c.proxy->user);
            EXPECT_EQ(proxy->password, c.proxy->password);
        }
    } catch (const net::HttpError& e) {
        EXPECT_EQ(e.kind(), net::HttpErrorKind::ProxyInvalid);
        EXPECT_EQ(e.detail(), c.problem);
    }
}

const std::string kProxy = "http://proxy.corp:3128";

INSTANTIATE_TEST_SUITE_P(
    Variables, ProxyChoice,
    ::testing::Values(ProxyCase{"NothingSet", {}, "http://www.example.com", std::nullopt, ""},
                      ProxyCase{"HttpProxyForHttp",
                                {{"http_proxy", kProxy}},
                                "http://www.example.com",
                                server("proxy.corp", 3128),
                                ""},
                      ProxyCase{"HttpProxyNotForHttps",
                                {{"http_proxy", kProxy}},
                                "https://www.example.com",
                                std::nullopt,
                                ""},
                      ProxyCase{"HttpsProxyForHttps",
                                {{"https_proxy", "http://tls.corp:8080/"}},
                                "https://www.example.com",
                                server("tls.corp", 8080),
                                ""},
                      ProxyCase{"HttpsProxyNotForHttp",
                                {{"https_proxy", kProxy}},
                                "http://www.example.com",
                                std::nullopt,
                                ""},
                      ProxyCase{"WithoutScheme",
                                {{"http_proxy", "proxy.corp:3128"}},
                                "http://a.example",
                                server("proxy.corp", 3128),
                                ""},
                      ProxyCase{"SchemeInCapitalsAndBlanksAround",
                                {{"http_proxy", "  HTTP://proxy.corp:1 "}},
                                "http://a.example",
                                server("proxy.corp", 1),
                                ""},
                      ProxyCase{"WithoutPortAsCurlReadsIt",
                                {{"http_proxy", "http://proxy.corp"}},
                                "http://a.example",
                                server("proxy.corp", 1080),
                                ""},
                      ProxyCase{"Ipv6Proxy",
                                {{"http_proxy", "http://[::1]:3128"}},
                                "http://a.example",
                                server("[::1]", 3128),
                                ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Case, ProxyChoice,
    ::testing::Values(
        ProxyCase{"UpperCaseAlone",
                  {{"HTTPS_PROXY", "http://up:2"}},
                  "https://a.example",
                  server("up", 2),
                  ""},
        ProxyCase{"UpperCaseHttpProxy",
                  {{"HTTP_PROXY", "http://up:3"}},
                  "http://a.example",
                  server("up", 3),
                  ""},
        ProxyCase{"LowerCaseWins",
                  {{"https_proxy", "http://low:1"}, {"HTTPS_PROXY", "http://up:2"}},
                  "https://a.example",
                  server("low", 1),
                  ""},
        ProxyCase{"EmptyLowerCaseSwitchesTheUpperOff",
                  {{"http_proxy", ""}, {"HTTP_PROXY", "http://up:2"}},
                  "http://a.example",
                  std::nullopt,
                  ""},
        ProxyCase{"NoProxyInUpperCase",
                  {{"http_proxy", kProxy}, {"NO_PROXY", "a.example"}},
                  "http://a.example",
                  std::nullopt,
                  ""},
        ProxyCase{"NoProxyLowerCaseWins",
                  {{"http_proxy", kProxy}, {"no_proxy", "b.example"}, {"NO_PROXY", "a.example"}},
                  "http://a.example",
                  server("proxy.corp", 3128),
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Credentials, ProxyChoice,
    ::testing::Values(ProxyCase{"UserAndPassword",
                                {{"http_proxy", "http://ann:secret@proxy.corp:3128"}},
                                "http://a.example",
                                server("proxy.corp", 3128, "ann", "secret"),
                                ""},
                      ProxyCase{"PercentEncoded",
                                {{"http_proxy", "http://d%5Cann:p%40ss%3Aw%zz@proxy.corp:1"}},
                                "http://a.example",
                                server("proxy.corp", 1, "d\\ann", "p@ss:w%zz"),
                                ""},
                      ProxyCase{"AtSignInThePasswordLeavesTheLastForTheHost",
                                {{"http_proxy", "http://ann:p@ss@proxy.corp:1"}},
                                "http://a.example",
                                server("proxy.corp", 1, "ann", "p@ss"),
                                ""},
                      ProxyCase{"UserOnly",
                                {{"https_proxy", "ann@proxy.corp:1"}},
                                "https://a.example",
                                server("proxy.corp", 1, "ann", ""),
                                ""}),
    [](const auto& info) { return std::string(info.param.name); });

Env withNoProxy(const std::string& list) {
    return {{"http_proxy", kProxy}, {"https_proxy", kProxy}, {"no_proxy", list}};
}

INSTANTIATE_TEST_SUITE_P(
    NoProxy, ProxyChoice,
    ::testing::Values(
        ProxyCase{"TheDomainItself", withNoProxy("example.com"), "http://example.com", std::nullopt,
                  ""},
        ProxyCase{"NamesBelowIt", withNoProxy("example.com"), "https://www.example.com",
                  std::nullopt, ""},
        ProxyCase{"OnlyOnADotBoundary", withNoProxy("example.com"), "http://badexample.com",
                  server("proxy.corp", 3128), ""},
        ProxyCase{"NotAsAPrefix", withNoProxy("example.com"), "http://example.com.evil",
                  server("proxy.corp", 3128), ""},
        ProxyCase{"LeadingDot", withNoProxy(".example.com"), "http://example.com", std::nullopt,
                  ""},
        ProxyCase{"LeadingStarDot", withNoProxy("*.example.com"), "http://a.b.example.com",
                  std::nullopt, ""},
        ProxyCase{"StarForAll", withNoProxy("*"), "https://anything.example", std::nullopt, ""},
        ProxyCase{"ListWithBlanks", withNoProxy("localhost , 127.0.0.1,, .corp "),
                  "http://intra.corp", std::nullopt, ""},
        ProxyCase{"AddressInTheList", withNoProxy("localhost, 127.0.0.1"), "http://127.0.0.1",
                  std::nullopt, ""},
        ProxyCase{"AddressMatchesOnlyItself", withNoProxy("0.0.1"), "http://127.0.0.1",
                  server("proxy.corp", 3128), ""},
        ProxyCase{"Ipv6Address", withNoProxy("[::1]"), "http://[::1]", std::nullopt, ""},
        ProxyCase{"CaseIsIgnored", withNoProxy("EXAMPLE.com"), "http://www.Example.COM",
                  std::nullopt, ""},
        ProxyCase{"TrailingDotOfTheHost", withNoProxy("example.com"), "http://www.example.com.",
                  std::nullopt, ""},
        ProxyCase{"OtherHostsStillGoThroughTheProxy", withNoProxy("localhost"),
                  "https://www.example.com", server("proxy.corp", 3128), ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    BadValues, ProxyChoice,
    ::testing::Values(ProxyCase{"OtherScheme",
                                {{"https_proxy", "socks5://proxy.corp:1080"}},
                                "https://a.example",
                                std::nullopt,
                                "https_proxy: the scheme socks5:// is not supported, only http://"},
                      ProxyCase{"NoHost",
                                {{"HTTP_PROXY", "http://:3128"}},
                                "http://a.example",
                                std::nullopt,
                                "HTTP_PROXY: it names no host"},
                      ProxyCase{"PortTooLarge",
                                {{"http_proxy", "proxy.corp:99999"}},
                                "http://a.example",
                                std::nullopt,
                                "http_proxy: the port 99999 is not a number from 1 to 65535"},
                      ProxyCase{"PortNotANumber",
                                {{"http_proxy", "proxy.corp:31x8"}},
                                "http://a.example",
                                std::nullopt,
                                "http_proxy: the port 31x8 is not a number from 1 to 65535"},
                      ProxyCase{"UnclosedBracket",
                                {{"http_proxy", "http://[::1:3128"}},
                                "http://a.example",
                                std::nullopt,
                                "http_proxy: the IPv6 address has no closing bracket"},
                      ProxyCase{"BlankInTheHost",
                                {{"http_proxy", "http://pro xy:3128"}},
                                "http://a.example",
                                std::nullopt,
                                "http_proxy: the host holds a blank or control character"},
                      ProxyCase{
                          "BadValueOfAHostThatGoesDirect",
                          {{"https_proxy", "socks5://proxy.corp:1080"}, {"no_proxy", "a.example"}},
                          "https://a.example",
                          std::nullopt,
                          ""},
                      ProxyCase{"BadValueOfTheOtherScheme",
                                {{"http_proxy", "http://:1"}},
                                "https://a.example",
                                std::nullopt,
                                ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyChoice, StatusTextNamesHostAndPortAndNeverTheCredentials) {
    EXPECT_EQ(server("proxy.corp", 3128, "ann", "secret").hostPort(), "proxy.corp:3128");
    EXPECT_EQ(server("[::1]", 8080).hostPort(), "[::1]:8080");
    EXPECT_EQ(server("[::1]", 8080).connectHost(), "::1");
}

}  // namespace
