#include "util/open_in_browser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "util/line_file.h"
#include "util/program_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kXdgVariables[] = {
    "HOME",          "BROWSER",       "XDG_CONFIG_HOME",    "XDG_CONFIG_DIRS",
    "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"};

// Points every XDG folder into a fresh temporary tree, so the user's real
// browser is never found and never started.
class OpenInBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kXdgVariables) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        const std::pair<const char*, const char*> folders[] = {
            {"HOME", "home"},          {"XDG_CONFIG_HOME", "config"}, {"XDG_CONFIG_DIRS", "etc"},
            {"XDG_DATA_HOME", "data"}, {"XDG_DATA_DIRS", "share"},
        };
        for (const auto& [name, folder] : folders) {
            fs::create_directories(root_ / folder / "applications");
            ::setenv(name, (root_ / folder).c_str(), 1);
        }
        // The recording browser lives in a folder with a blank in its name.
        script_ = (root_ / "my browser" / "record.sh").string();
        write(
            script_,
            "#!/bin/sh\n"
            "out='" +
                (root_ / "args").string() +
                "'\n"
                "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
                "mv \"$out.tmp\" \"$out\"\n");
        fs::permissions(script_, fs::perms::owner_all);
    }

    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }

    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    void registerDesktop(const char* folder, const char* id, const std::string& body) {
        write(root_ / folder / "applications" / id, "[Desktop Entry]\nType=Application\n" + body);
    }

    // The arguments the recording browser saw; nullopt when it did not run in time.
    std::optional<std::vector<std::string>> recordedArgs() {
        const fs::path args = root_ / "args";
        if (!testsupport::WaitUntil([&] { return fs::exists(args); }, std::chrono::seconds(10))) {
            return std::nullopt;
        }
        return util::ReadLineFile(args.string());
    }

    testsupport::TempDir root_{"zorvane_browser"};
    std::string script_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(OpenInBrowserTest, StartsTheDefaultHandlerWithTheUrlAsOneArgument) {
    write(root_ / "config" / "mimeapps.list",
          "[Added Associations]\nx-scheme-handler/http=other.desktop;\n"
          "[Default Applications]\nx-scheme-handler/https=other.desktop\n"
          "x-scheme-handler/http=missing.desktop;recorder.desktop;\n");
    registerDesktop("share", "recorder.desktop",
                    "Name=Recorder\nExec=\"" + script_ + "\" --new-window %u\n");
    registerDesktop("share", "other.desktop", "Exec=/bin/false %u\n");

    const std::string url = "http://example.com/a b?q=\"x\"&y=$(touch pwned);z'`";
    EXPECT_EQ(util::FindBrowserProgram(), script_);
    EXPECT_EQ(util::OpenInBrowser(url), util::BrowserStart::Started);
    EXPECT_EQ(recordedArgs(), (std::vector<std::string>{"1", url}));
}

TEST_F(OpenInBrowserTest, EmptyUrlStartsTheBrowserWithoutArguments) {
    // $BROWSER is split at blanks, so it names the script through a link.
    fs::create_symlink(script_, root_ / "browser");
    ::setenv("BROWSER", ((root_ / "browser").string() + " --flag:firefox").c_str(), 1);
    EXPECT_EQ(util::OpenInBrowser(""), util::BrowserStart::Started);
    EXPECT_EQ(recordedArgs(), (std::vector<std::string>{"0"}));
}

TEST_F(OpenInBrowserTest, FindsTheRegisteredProgram) {
    const struct {
        const char* name;
        const char* browser;  // $BROWSER, or nullptr to leave it unset
        std::vector<std::pair<std::string, std::string>> files;  // below the root
        const char* program;
    } cases[] = {
        {.name = "nothing registered", .browser = nullptr, .files = {}, .program = ""},
        {.name = "empty BROWSER is unset", .browser = "", .files = {}, .program = ""},
        {.name = "BROWSER first command, first word",
         .browser = "firefox --private:chromium",
         .files = {},
         .program = "firefox"},
        {.name = "BROWSER wins over XDG",
         .browser = "lynx",
         .files = {{"config/mimeapps.list",
                    "[Default Applications]\nx-scheme-handler/http=a.desktop\n"},
                   {"share/applications/a.desktop", "[Desktop Entry]\nExec=/opt/a %u\n"}},
         .program = "lynx"},
        {.name = "default names a missing entry",
         .browser = nullptr,
         .files = {{"config/mimeapps.list",
                    "[Default Applications]\nx-scheme-handler/http=gone.desktop\n"}},
         .program = ""},
        {.name = "hidden entry does not count",
         .browser = nullptr,
         .files = {{"config/mimeapps.list",
                    "[Default Applications]\nx-scheme-handler/http=h.desktop\n"},
                   {"data/applications/h.desktop",
                    "[Desktop Entry]\nHidden=true\nExec=/opt/h %u\n"}},
         .program = ""},
        {.name = "user data entry shadows the system one",
         .browser = nullptr,
         .files = {{"etc/mimeapps.list",
                    "[Default Applications]\nx-scheme-handler/http=b.desktop\n"},
                   {"data/applications/b.desktop", "[Desktop Entry]\nExec=/home/b %U\n"},
                   {"share/applications/b.desktop", "[Desktop Entry]\nExec=/usr/b %U\n"}},
         .program = "/home/b"},
        {.name = "user config wins over data folder list",
         .browser = nullptr,
         .files = {{"config/mimeapps.list",
                    "[Default Applications]\nx-scheme-handler/http=c.desktop\n"},
                   {"share/applications/mimeapps.list",
                    "[Default Applications]\nx-scheme-handler/http=d.desktop\n"},
                   {"share/applications/c.desktop", "[Desktop Entry]\nExec=/c\n"},
                   {"share/applications/d.desktop", "[Desktop Entry]\nExec=/d\n"}},
         .program = "/c"},
        {.name = "added association, then mimeinfo.cache",
         .browser = nullptr,
         .files = {{"share/applications/mimeinfo.cache",
                    "[MIME Cache]\nx-scheme-handler/http=e.desktop;\n"},
                   {"share/applications/e.desktop", "[Desktop Entry]\nExec=e-browser %u\n"}},
         .program = "e-browser"},
        {.name = "Exec key of another group is ignored",
         .browser = nullptr,
         .files = {{"config/mimeapps.list",
                    "[Default Applications]\nx-scheme-handler/http=f.desktop\n"},
                   {"share/applications/f.desktop",
                    "[Desktop Action new]\nExec=/wrong\n[Desktop Entry]\nExec = /right %u\n"}},
         .program = "/right"},
        {.name = "quoted program with escapes",
         .browser = nullptr,
         .files = {{"config/mimeapps.list",
                    "[Default Applications]\nx-scheme-handler/http=g.desktop\n"},
                   {"share/applications/g.desktop",
                    "[Desktop Entry]\nExec=\"/opt/my \\\\\"web\\\\\" app/run\" --x %u\n"}},
         .program = "/opt/my \"web\" app/run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [path, text] : c.files) {
            write(root_ / path, text);
        }
        if (c.browser != nullptr) {
            ::setenv("BROWSER", c.browser, 1);
        }
        EXPECT_EQ(util::FindBrowserProgram(), c.program);
        ::unsetenv("BROWSER");
        for (const auto& [path, text] : c.files) {
            fs::remove(root_ / path);
        }
    }
}

TEST_F(OpenInBrowserTest, NoBrowserOnlyWhenNoHandlerIsRegistered) {
    EXPECT_EQ(util::OpenInBrowser("http://example.com/"), util::BrowserStart::NoBrowser);
    // A registered program that cannot be started still counts as a browser.
    ::setenv("BROWSER", (root_ / "no such browser").c_str(), 1);
    EXPECT_EQ(util::OpenInBrowser("http://example.com/"), util::BrowserStart::Started);
}

// Links as a hostile engine, news server or brand writes them: none may reach
// the browser's argument list, where a browser reads "-..." as its switch.
TEST_F(OpenInBrowserTest, RefusesEveryLinkThatIsNoWebUrlAndStartsNothing) {
    // The recording browser appends one line per start, so a refused link
    // that started it anyway would show as a line of its own.
    fs::create_symlink(script_, root_ / "browser");
    write(script_, "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + (root_ / "starts").string() +
                       "'\necho >> '" + (root_ / "starts").string() + "'\n");
    fs::permissions(script_, fs::perms::owner_all);
    ::setenv("BROWSER", (root_ / "browser").c_str(), 1);
    const struct {
        const char* name;
        std::string url;
    } hostile[] = {
        {.name = "browser switch that runs a program", .url = "--renderer-cmd-prefix=touch x"},
        {.name = "short switch", .url = "-dash-arg"},
        {.name = "switch with a URL after it", .url = "--new-window=http://example.com/"},
        {.name = "file", .url = "file:///etc/passwd"},
        {.name = "file, upper case", .url = "FILE:///etc/passwd"},
        {.name = "javascript", .url = "javascript:alert(1)"},
        {.name = "javascript, mixed case", .url = "JaVaScRiPt:alert(1)"},
        {.name = "javascript that looks hierarchical", .url = "javascript://x%0Aalert(1)"},
        {.name = "data", .url = "data:text/html,<script>alert(1)</script>"},
        {.name = "other scheme", .url = "ftp://example.com/"},
        {.name = "scheme that starts like http", .url = "httpx://example.com/"},
        {.name = "relative", .url = "page.html"},
        {.name = "blank before", .url = " http://example.com/"},
        {.name = "tab before", .url = "\thttp://example.com/"},
        {.name = "blank after", .url = "http://example.com/ "},
        {.name = "line break inside", .url = "http://example.com/\n--flag"},
        {.name = "DEL inside", .url = "http://example.com/\x7f"},
        {.name = "NUL inside", .url = std::string("http://example.com/\0-x", 22)},
        {.name = "one slash", .url = "http:/example.com/"},
        {.name = "no slashes", .url = "http:example.com"},
        {.name = "backslashes", .url = "http:\\\\example.com\\"},
        {.name = "no host", .url = "http:///path"},
        {.name = "port without host", .url = "https://:443/"},
        {.name = "port 0", .url = "http://example.com:0/"},
        {.name = "port beyond 65535", .url = "http://example.com:65536/"},
        {.name = "port not a number", .url = "http://example.com:8o/"},
        {.name = "blank in the host", .url = "http://exa mple.com/"},
        {.name = "backslash in the user info", .url = "http://good.example\\@evil.example/"},
        {.name = "unclosed IPv6 literal", .url = "http://[::1/"},
        {.name = "longer than one argument may be",
         .url = "http://example.com/" + std::string(util::kMaxBrowserUrlBytes, 'a')},
    };
    for (const auto& c : hostile) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(util::IsWebUrl(c.url));
        EXPECT_EQ(util::OpenInBrowser(c.url), util::BrowserStart::Refused);
    }
    const std::string last = "http://example.com/last";
    ASSERT_EQ(util::OpenInBrowser(last), util::BrowserStart::Started);
    // The script writes its line in two steps: wait for the whole of it.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            std::ifstream in(root_ / "starts", std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            return !text.empty() && text.back() == '\n';
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(util::ReadLineFile((root_ / "starts").string()),
              std::vector<std::string>{last + "|"});
}

TEST(IsWebUrl, TakesHttpAndHttpsUrlsAsBrowsersWrite) {
    const std::string longest =
        "http://example.com/" + std::string(util::kMaxBrowserUrlBytes - 19, 'a');
    ASSERT_EQ(longest.size(), util::kMaxBrowserUrlBytes);
    for (const std::string& url : {
             std::string("http://example.com"),
             std::string("https://example.com/"),
             std::string("HTTP://EXAMPLE.COM/"),
             std::string("hTTpS://example.com/a"),
             std::string("http://example.com:8080/a?b=c#d"),
             std::string("http://example.com:/"),
             std::string("http://example.com?q=1"),
             std::string("http://example.com#top"),
             std::string("http://user:pass@example.com/"),
             std::string("http://127.0.0.1:65535/"),
             std::string("http://[::1]/"),
             std::string("http://[2001:db8::7]:8443/x"),
             std::string("http://b\xC3\xBC"
                         "cher.example/"),
             std::string("http://xn--bcher-kva.example/"),
             std::string("http://my_host.example/%20x"),
             std::string("http://example.com/a b/-x --y"),
             longest,
         }) {
        EXPECT_TRUE(util::IsWebUrl(url)) << url.substr(0, 80);
    }
}

TEST(ProgramFolder, IsTheFolderOfTheRunningTest) {
    const std::string folder = util::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(fs::canonical("/proc/self/exe").parent_path().string() + "/", folder);
}

}  // namespace
