#include "net/http_parse.h"

#include <gtest/gtest.h>

#include "net/http_client.h"
#include "net/url.h"

namespace {

TEST(HttpParse, StatusCode) {
    const std::pair<const char*, int> cases[] = {
        {"HTTP/1.1 200 OK", 200},
        {"HTTP/1.0 404 Not Found", 404},
        {"HTTP/1.1 302", 302},
        {"HTTP/1.1  200 OK", -1},
        {"HTTP/1.1 2OO OK", -1},
        {"HTTP/1.1", -1},
        {"", -1},
        {"<html>", -1},
        {"HTTP/1.1 -200 OK", -1},
        {"HTTP/1.1 99999999999 X", -1},
        {"ICY 200 OK", 200},
    };
    for (const auto& [line, code] : cases) {
        EXPECT_EQ(net::ParseStatusCode(line), code) << line;
    }
}

TEST(HttpParse, ChunkSize) {
    struct Case {
        const char* line;
        bool ok;
        std::uint64_t size;
    };
    const Case cases[] = {
        {.line = "1a", .ok = true, .size = 26},
        {.line = "1a some words", .ok = true, .size = 26},
        {.line = "1a\tword", .ok = true, .size = 26},
        {.line = "1A", .ok = true, .size = 26},
        {.line = "0", .ok = true, .size = 0},
        {.line = "1a;ext=1", .ok = true, .size = 26},
        {.line = "1a;", .ok = true, .size = 26},
        {.line = "0;last", .ok = true, .size = 0},
        {.line = "", .ok = false, .size = 0},
        {.line = "zz", .ok = false, .size = 0},
        {.line = "-1", .ok = false, .size = 0},
        {.line = "+1", .ok = false, .size = 0},
        {.line = "1g", .ok = false, .size = 0},
        {.line = "0x1a", .ok = false, .size = 0},
        {.line = " 1a", .ok = false, .size = 0},
        {.line = ";1a", .ok = false, .size = 0},
        {.line = "7fffffffffffffff", .ok = true, .size = 0x7fffffffffffffff},
        {.line = "8000000000000000", .ok = false, .size = 0},
        {.line = "fffffffffffffffffffff", .ok = false, .size = 0},
        {.line = "0000000000000000000001", .ok = true, .size = 1},
    };
    for (const auto& c : cases) {
        std::uint64_t size = 99;
        EXPECT_EQ(net::ParseChunkSize(c.line, size), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(size, c.size) << c.line;
        }
    }
}

TEST(HttpParse, ContentLength) {
    EXPECT_EQ(net::ParseContentLength("123"), 123);
    EXPECT_EQ(net::ParseContentLength(" 0 "), 0);
    EXPECT_EQ(net::ParseContentLength("12x"), -1);
    EXPECT_EQ(net::ParseContentLength("-5"), -1);
    EXPECT_EQ(net::ParseContentLength(""), -1);
    EXPECT_EQ(net::ParseContentLength("99999999999999999999"), -1);
}

TEST(HttpParse, AnnouncedLength) {
    struct Case {
        const char* name;
        net::HeaderList headers;
        bool ok;
        std::int64_t length;
    };
    const Case cases[] = {
        {.name = "None", .headers = {{"Host", "x"}}, .ok = true, .length = -1},
        {.name = "One", .headers = {{"Content-Length", "12"}}, .ok = true, .length = 12},
        {.name = "NotDecimal", .headers = {{"Content-Length", "12x"}}, .ok = true, .length = -1},
        {.name = "SameTwice",
         .headers = {{"Content-Length", "7"}, {"content-length", " 7 "}},
         .ok = true,
         .length = 7},
        {.name = "SameInAList", .headers = {{"Content-Length", "7, 7,7"}}, .ok = true, .length = 7},
        {.name = "Different",
         .headers = {{"Content-Length", "7"}, {"CONTENT-LENGTH", "8"}},
         .ok = false,
         .length = -1},
        {.name = "DifferentInAList",
         .headers = {{"Content-Length", "7, 8"}},
         .ok = false,
         .length = -1},
        {.name = "EmptyListItem", .headers = {{"Content-Length", "7,"}}, .ok = false, .length = -1},
    };
    for (const auto& c : cases) {
        std::int64_t length = 99;
        EXPECT_EQ(net::AnnouncedLength(c.headers, length), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(length, c.length) << c.name;
        }
    }
}

TEST(HttpParse, HeaderLinesAndContinuations) {
    net::HeaderList headers;
    for (const char* line : {" orphan", "Location:  /a ", "location: /second", "X-Folded: one",
                             "\t two ", "   three", "no colon here", "Empty:"}) {
        net::AddHeaderLine(headers, line);
    }
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(*net::FindHeader(headers, "LOCATION"), "/a");
    EXPECT_EQ(*net::FindHeader(headers, "x-folded"), "one two three");
    EXPECT_EQ(*net::FindHeader(headers, "Empty"), "");
    EXPECT_EQ(net::FindHeader(headers, "Missing"), nullptr);
}

TEST(HttpParse, FoldsLongRequestHeaderLines) {
    std::string cookie = "Cookie: ";
    for (int i = 0; i < 200; ++i) {
        cookie += "name" + std::to_string(i) + "=value; ";
    }
    cookie += "last=\"quoted, with spaces\"";
    const std::string folded = net::FoldHeaderLine(cookie);
    std::string joined;
    std::size_t start = 0;
    for (;;) {
        const auto end = folded.find("\r\n", start);
        const std::string line = folded.substr(start, end - start);
        EXPECT_LE(line.size(), net::kFoldLength);
        if (start > 0) {
            EXPECT_EQ(line[0], ' ');
            EXPECT_NE(line[1], ' ');
        }
        joined += start > 0 ? line.substr(1) : line;
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    // Only the blanks at the breaks went away.
    std::string squeezed = cookie;
    std::erase(squeezed, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, squeezed);
    EXPECT_NE(folded.find("\"quoted, with spaces\""), std::string::npos);

    const std::string unbreakable(3000, 'x');
    EXPECT_EQ(net::FoldHeaderLine(unbreakable), unbreakable);
    EXPECT_EQ(net::FoldHeaderLine("Short: line"), "Short: line");
}

// The Cookie line a full store makes (hundreds of cookies of kilobytes) folds
// in one pass over the line, and the caller's pace runs after every fold.
TEST(HttpParse, FoldsAMultiMegabyteLineInOnePass) {
    std::string cookie = "Cookie: ";
    for (int i = 0; i < 480; ++i) {
        cookie += 'c';
        cookie += std::to_string(i);
        cookie += '=';
        for (int word = 0; word < 4000; ++word) {
            cookie += "w ";
        }
        cookie += "; ";
    }
    cookie.pop_back();
    std::size_t paces = 0;
    const std::string folded = net::FoldHeaderLine(cookie, [&paces] { ++paces; });
    std::size_t lines = 0;
    std::size_t start = 0;
    for (;;) {
        ++lines;
        const auto end = folded.find("\r\n", start);
        const std::size_t length = (end == std::string::npos ? folded.size() : end) - start;
        ASSERT_LE(length, net::kFoldLength);
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    EXPECT_EQ(paces, lines - 1);
    EXPECT_GT(lines, cookie.size() / net::kFoldLength);
}

struct UrlCase {
    const char* url;
    const char* host;
    int port;
    const char* requestUri;
    const char* hostHeader;
};

TEST(Url, ParsesWhatTheCallersSend) {
    const UrlCase cases[] = {
        {.url = "http://www.google.com/search?q=a+b&num=100",
         .host = "www.google.com",
         .port = 80,
         .requestUri = "/search?q=a+b&num=100",
         .hostHeader = "www.google.com"},
        {.url = "http://host", .host = "host", .port = 80, .requestUri = "/", .hostHeader = "host"},
        {.url = "http://host?x=1",
         .host = "host",
         .port = 80,
         .requestUri = "/?x=1",
         .hostHeader = "host"},
        {.url = "HTTP://Host:8080/a#frag",
         .host = "Host",
         .port = 8080,
         .requestUri = "/a",
         .hostHeader = "Host:8080"},
        {.url = "http://u:p@host:81/\\path\\doc.php",
         .host = "host",
         .port = 81,
         .requestUri = "//path/doc.php",
         .hostHeader = "host:81"},
        {.url = "http:\\\\host\\a\\b",
         .host = "host",
         .port = 80,
         .requestUri = "/a/b",
         .hostHeader = "host"},
        {.url = "http://host:80/",
         .host = "host",
         .port = 80,
         .requestUri = "/",
         .hostHeader = "host"},
        {.url = "http://host:/x",
         .host = "host",
         .port = 80,
         .requestUri = "/x",
         .hostHeader = "host"},
        {.url = "http://[::1]:9000/x",
         .host = "[::1]",
         .port = 9000,
         .requestUri = "/x",
         .hostHeader = "[::1]:9000"},
        {.url = "https://www.example.com/s?q=1",
         .host = "www.example.com",
         .port = 443,
         .requestUri = "/s?q=1",
         .hostHeader = "www.example.com"},
        {.url = "HTTPS://host:443/",
         .host = "host",
         .port = 443,
         .requestUri = "/",
         .hostHeader = "host"},
        {.url = "https://host:80/",
         .host = "host",
         .port = 80,
         .requestUri = "/",
         .hostHeader = "host:80"},
        {.url = "http://host:443/",
         .host = "host",
         .port = 443,
         .requestUri = "/",
         .hostHeader = "host:443"},
    };
    for (const auto& c : cases) {
        const net::Url url = net::ParseUrl(c.url);
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.requestUri, c.requestUri) << c.url;
        EXPECT_EQ(url.hostHeader(), c.hostHeader) << c.url;
    }
    const net::Url withUser = net::ParseUrl("http://me:secret@host/");
    EXPECT_EQ(withUser.user, "me");
    EXPECT_EQ(withUser.password, "secret");
    EXPECT_EQ(net::ParseUrl("http://[::1]/").connectHost(), "::1");
    EXPECT_THROW(net::ParseUrl("http://host:0/"), net::HttpError);
    EXPECT_THROW(net::ParseUrl("http://host:8o/"), net::HttpError);
}

TEST(Url, ResolvesLocations) {
    const net::Url current = net::ParseUrl("http://site.com:8080/a/b/page.php?x=1/2");
    const std::pair<const char*, const char*> relative[] = {
        {"/root", "/root"},
        {"other.php", "/a/b/other.php"},
        {"../up.php?y=2", "/a/up.php?y=2"},
        {"./here/", "/a/b/here/"},
        {"../../../../top", "/top"},
        {"..", "/a/"},
        {"sub\\x.php#part", "/a/b/sub/x.php"},
        {"?only=query", "/a/b/?only=query"},
        {"/a/./b/../c?p=../q", "/a/c?p=../q"},
        {"", "/a/b/"},
    };
    for (const auto& [location, uri] : relative) {
        const net::Url next = net::ResolveLocation(current, location);
        EXPECT_EQ(next.requestUri, uri) << location;
        EXPECT_EQ(next.host, "site.com") << location;
        EXPECT_EQ(next.port, 8080) << location;
        EXPECT_EQ(next.scheme, "http") << location;
    }
    // Spaces and control bytes are percent-encoded, never passed on raw.
    const std::pair<const char*, const char*> encoded[] = {
        {"/a b", "/a%20b"},
        {"next page.php?q=a b", "/a/b/next%20page.php?q=a%20b"},
        {"/t\tx\x01y\x7f", "/t%09x%01y%7F"},
        {"/cr\rlf\n", "/cr%0Dlf%0A"},
        {"/already%20encoded", "/already%20encoded"},
    };
    for (const auto& [location, uri] : encoded) {
        EXPECT_EQ(net::ResolveLocation(current, location).requestUri, uri) << location;
    }
    EXPECT_EQ(net::ResolveLocation(current, "http://other.com/a b").requestUri, "/a%20b");
    EXPECT_EQ(net::ResolveLocation(current, "http://evil host/").hostHeader(), "evil%20host");
    // "//host" names another host, with the current scheme; a backslash reads as "/".
    const std::pair<const char*, const char*> otherHost[] = {
        {"//other.com:81/x?y=1", "other.com:81"},
        {"//other.com", "other.com"},
        {"\\\\other.com\\x", "other.com"},
        {"/\\other.com/x", "other.com"},
    };
    for (const auto& [location, hostHeader] : otherHost) {
        const net::Url next = net::ResolveLocation(current, location);
        EXPECT_EQ(next.hostHeader(), hostHeader) << location;
        EXPECT_EQ(next.scheme, "http") << location;
    }
    EXPECT_EQ(net::ResolveLocation(current, "//other.com:81/x?y=1").requestUri, "/x?y=1");
    // Over https a relative Location stays on https, its port included; an
    // absolute one may go back to http.
    const net::Url secure = net::ParseUrl("https://site.com/a/page");
    for (const char* location : {"/root", "other", "//site.com/x"}) {
        const net::Url next = net::ResolveLocation(secure, location);
        EXPECT_EQ(next.scheme, "https") << location;
        EXPECT_EQ(next.port, 443) << location;
    }
    const net::Url back = net::ResolveLocation(secure, "http://site.com/x");
    EXPECT_EQ(back.scheme, "http");
    EXPECT_EQ(back.port, 80);
    // An absolute Location without a port means the scheme's port, not the
    // previous request's.
    const net::Url absolute = net::ResolveLocation(current, "http://other.com/x");
    EXPECT_EQ(absolute.host, "other.com");
    EXPECT_EQ(absolute.port, 80);
}

TEST(Url, DirectoryPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},         {"/s?q=x", "/"},     {"/a/b/c.html", "/a/b/"}, {"/a/b/", "/a/b/"},
        {"/a?x=/y/z", "/"}, {"/a/b=c/d", "/a/"}, {"/a/b?c=d/e", "/a/"},
    };
    for (const auto& [uri, dir] : cases) {
        EXPECT_EQ(net::DirectoryPath(uri), dir) << uri;
    }
}

}  // namespace
