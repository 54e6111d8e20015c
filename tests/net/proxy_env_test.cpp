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
    ::testing::Values(ProxyCase{.name = "NothingSet",
                                .env = {},
                                .url = "http://www.example.com",
                                .proxy = std::nullopt,
                                .problem = ""},
                      ProxyCase{.name = "HttpProxyForHttp",
                                .env = {{"http_proxy", kProxy}},
                                .url = "http://www.example.com",
                                .proxy = server("proxy.corp", 3128),
                                .problem = ""},
                      ProxyCase{.name = "HttpProxyNotForHttps",
                                .env = {{"http_proxy", kProxy}},
                                .url = "https://www.example.com",
                                .proxy = std::nullopt,
                                .problem = ""},
                      ProxyCase{.name = "HttpsProxyForHttps",
                                .env = {{"https_proxy", "http://tls.corp:8080/"}},
                                .url = "https://www.example.com",
                                .proxy = server("tls.corp", 8080),
                                .problem = ""},
                      ProxyCase{.name = "HttpsProxyNotForHttp",
                                .env = {{"https_proxy", kProxy}},
                                .url = "http://www.example.com",
                                .proxy = std::nullopt,
                                .problem = ""},
                      ProxyCase{.name = "WithoutScheme",
                                .env = {{"http_proxy", "proxy.corp:3128"}},
                                .url = "http://a.example",
                                .proxy = server("proxy.corp", 3128),
                                .problem = ""},
                      ProxyCase{.name = "SchemeInCapitalsAndBlanksAround",
                                .env = {{"http_proxy", "  HTTP://proxy.corp:1 "}},
                                .url = "http://a.example",
                                .proxy = server("proxy.corp", 1),
                                .problem = ""},
                      ProxyCase{.name = "WithoutPortAsCurlReadsIt",
                                .env = {{"http_proxy", "http://proxy.corp"}},
                                .url = "http://a.example",
                                .proxy = server("proxy.corp", 1080),
                                .problem = ""},
                      ProxyCase{.name = "Ipv6Proxy",
                                .env = {{"http_proxy", "http://[::1]:3128"}},
                                .url = "http://a.example",
                                .proxy = server("[::1]", 3128),
                                .problem = ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Case, ProxyChoice,
    ::testing::Values(
        ProxyCase{.name = "UpperCaseAlone",
                  .env = {{"HTTPS_PROXY", "http://up:2"}},
                  .url = "https://a.example",
                  .proxy = server("up", 2),
                  .problem = ""},
        ProxyCase{.name = "UpperCaseHttpProxy",
                  .env = {{"HTTP_PROXY", "http://up:3"}},
                  .url = "http://a.example",
                  .proxy = server("up", 3),
                  .problem = ""},
        ProxyCase{.name = "LowerCaseWins",
                  .env = {{"https_proxy", "http://low:1"}, {"HTTPS_PROXY", "http://up:2"}},
                  .url = "https://a.example",
                  .proxy = server("low", 1),
                  .problem = ""},
        ProxyCase{.name = "EmptyLowerCaseSwitchesTheUpperOff",
                  .env = {{"http_proxy", ""}, {"HTTP_PROXY", "http://up:2"}},
                  .url = "http://a.example",
                  .proxy = std::nullopt,
                  .problem = ""},
        ProxyCase{.name = "NoProxyInUpperCase",
                  .env = {{"http_proxy", kProxy}, {"NO_PROXY", "a.example"}},
                  .url = "http://a.example",
                  .proxy = std::nullopt,
                  .problem = ""},
        ProxyCase{
            .name = "NoProxyLowerCaseWins",
            .env = {{"http_proxy", kProxy}, {"no_proxy", "b.example"}, {"NO_PROXY", "a.example"}},
            .url = "http://a.example",
            .proxy = server("proxy.corp", 3128),
            .problem = ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Credentials, ProxyChoice,
    ::testing::Values(ProxyCase{.name = "UserAndPassword",
                                .env = {{"http_proxy", "http://ann:secret@proxy.corp:3128"}},
                                .url = "http://a.example",
                                .proxy = server("proxy.corp", 3128, "ann", "secret"),
                                .problem = ""},
                      ProxyCase{
                          .name = "PercentEncoded",
                          .env = {{"http_proxy", "http://d%5Cann:p%40ss%3Aw%zz@proxy.corp:1"}},
                          .url = "http://a.example",
                          .proxy = server("proxy.corp", 1, "d\\ann", "p@ss:w%zz"),
                          .problem = ""},
                      ProxyCase{.name = "AtSignInThePasswordLeavesTheLastForTheHost",
                                .env = {{"http_proxy", "http://ann:p@ss@proxy.corp:1"}},
                                .url = "http://a.example",
                                .proxy = server("proxy.corp", 1, "ann", "p@ss"),
                                .problem = ""},
                      ProxyCase{.name = "UserOnly",
                                .env = {{"https_proxy", "ann@proxy.corp:1"}},
                                .url = "https://a.example",
                                .proxy = server("proxy.corp", 1, "ann", ""),
                                .problem = ""}),
    [](const auto& info) { return std::string(info.param.name); });

Env withNoProxy(const std::string& list) {
    return {{"http_proxy", kProxy}, {"https_proxy", kProxy}, {"no_proxy", list}};
}

INSTANTIATE_TEST_SUITE_P(NoProxy, ProxyChoice,
                         ::testing::Values(ProxyCase{.name = "TheDomainItself",
                                                     .env = withNoProxy("example.com"),
                                                     .url = "http://example.com",
                                                     .proxy = std::nullopt,
                                                     .problem = ""},
                                           ProxyCase{.name = "NamesBelowIt",
                                                     .env = withNoProxy("example.com"),
                                                     .url = "https://www.example.com",
                                                     .proxy = std::nullopt,
                                                     .problem = ""},
                                           ProxyCase{.name = "OnlyOnADotBoundary",
                                                     .env = withNoProxy("example.com"),
                                                     .url = "http://badexample.com",
                                                     .proxy = server("proxy.corp", 3128),
                                                     .problem = ""},
                                           ProxyCase{.name = "NotAsAPrefix",
                                                     .env = withNoProxy("example.com"),
                                                     .url = "http://example.com.evil",
                                                     .proxy = server("proxy.corp", 3128),
                                                     .problem = ""},
                                           ProxyCase{.name = "LeadingDot",
                                                     .env = withNoProxy(".example.com"),
                                                     .url = "http://example.com",
                                                     .proxy = std::nullopt,
                                                     .problem = ""},
                                           ProxyCase{.name = "LeadingStarDot",
                                                     .env = withNoProxy("*.example.com"),
                                                     .url = "http://a.b.example.com",
                                                     .proxy = std::nullopt,
                                                     .problem = ""},
                                           ProxyCase{.name = "StarForAll",
                                                     .env = withNoProxy("*"),
                                                     .url = "https://anything.example",
                                                     .proxy = std::nullopt,
                                                     .problem = ""},
                                           ProxyCase{
                                               .name = "ListWithBlanks",
                                               .env = withNoProxy("localhost , 127.0.0.1,, .corp "),
                                               .url = "http://intra.corp",
                                               .proxy = std::nullopt,
                                               .problem = ""},
                                           ProxyCase{.name = "AddressInTheList",
                                                     .env = withNoProxy("localhost, 127.0.0.1"),
                                                     .url = "http://127.0.0.1",
                                                     .proxy = std::nullopt,
                                                     .problem = ""},
                                           ProxyCase{.name = "AddressMatchesOnlyItself",
                                                     .env = withNoProxy("0.0.1"),
                                                     .url = "http://127.0.0.1",
                                                     .proxy = server("proxy.corp", 3128),
                                                     .problem = ""},
                                           ProxyCase{.name = "Ipv6Address",
                                                     .env = withNoProxy("[::1]"),
                                                     .url = "http://[::1]",
                                                     .proxy = std::nullopt,
                                                     .problem = ""},
                                           ProxyCase{.name = "CaseIsIgnored",
                                                     .env = withNoProxy("EXAMPLE.com"),
                                                     .url = "http://www.Example.COM",
                                                     .proxy = std::nullopt,
                                                     .problem = ""},
                                           ProxyCase{.name = "TrailingDotOfTheHost",
                                                     .env = withNoProxy("example.com"),
                                                     .url = "http://www.example.com.",
                                                     .proxy = std::nullopt,
                                                     .problem = ""},
                                           ProxyCase{.name = "OtherHostsStillGoThroughTheProxy",
                                                     .env = withNoProxy("localhost"),
                                                     .url = "https://www.example.com",
                                                     .proxy = server("proxy.corp", 3128),
                                                     .problem = ""}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    BadValues, ProxyChoice,
    ::testing::Values(
        ProxyCase{.name = "OtherScheme",
                  .env = {{"https_proxy", "socks5://proxy.corp:1080"}},
                  .url = "https://a.example",
                  .proxy = std::nullopt,
                  .problem = "https_proxy: the scheme socks5:// is not supported, only http://"},
        ProxyCase{.name = "NoHost",
                  .env = {{"HTTP_PROXY", "http://:3128"}},
                  .url = "http://a.example",
                  .proxy = std::nullopt,
                  .problem = "HTTP_PROXY: it names no host"},
        ProxyCase{.name = "PortTooLarge",
                  .env = {{"http_proxy", "proxy.corp:99999"}},
                  .url = "http://a.example",
                  .proxy = std::nullopt,
                  .problem = "http_proxy: the port 99999 is not a number from 1 to 65535"},
        ProxyCase{.name = "PortNotANumber",
                  .env = {{"http_proxy", "proxy.corp:31x8"}},
                  .url = "http://a.example",
                  .proxy = std::nullopt,
                  .problem = "http_proxy: the port 31x8 is not a number from 1 to 65535"},
        ProxyCase{.name = "UnclosedBracket",
                  .env = {{"http_proxy", "http://[::1:3128"}},
                  .url = "http://a.example",
                  .proxy = std::nullopt,
                  .problem = "http_proxy: the IPv6 address has no closing bracket"},
        ProxyCase{.name = "BlankInTheHost",
                  .env = {{"http_proxy", "http://pro xy:3128"}},
                  .url = "http://a.example",
                  .proxy = std::nullopt,
                  .problem = "http_proxy: the host holds a blank or control character"},
        ProxyCase{.name = "BadValueOfAHostThatGoesDirect",
                  .env = {{"https_proxy", "socks5://proxy.corp:1080"}, {"no_proxy", "a.example"}},
                  .url = "https://a.example",
                  .proxy = std::nullopt,
                  .problem = ""},
        ProxyCase{.name = "BadValueOfTheOtherScheme",
                  .env = {{"http_proxy", "http://:1"}},
                  .url = "https://a.example",
                  .proxy = std::nullopt,
                  .problem = ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyChoice, StatusTextNamesHostAndPortAndNeverTheCredentials) {
    EXPECT_EQ(server("proxy.corp", 3128, "ann", "secret").hostPort(), "proxy.corp:3128");
    EXPECT_EQ(server("[::1]", 8080).hostPort(), "[::1]:8080");
    EXPECT_EQ(server("[::1]", 8080).connectHost(), "::1");
}

}  // namespace
