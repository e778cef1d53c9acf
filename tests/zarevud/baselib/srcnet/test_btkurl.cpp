/*
 * Drives the locator splitter and parser through tables of input text and expected parts, then
 * checks the sorted string-keyed maps that hold cookies. The port variable starts at 7 before each
 * call, so a port that was left alone can be told from one that was written. The map tests change
 * the originals after copying them, to show that copies share nothing and that keys stay in order.
 */
#include "zarevud/baselib/srcnet/btkurl.h"

#include <gtest/gtest.h>

#include <string>

#include "zarevud/baselib/srcnet/btkcookie.h"

namespace {

// A null Text() becomes the visible word (null), since building a std::string from a null pointer
// is undefined. A row that expects "" thus also requires a real empty string and not null.
std::string text(const btkString& s)
{
    return s.Text() != nullptr ? s.Text() : "(null)";
}

} // namespace

TEST(BtkUrl, SplitCutsLocatorsIntoTheirParts)
{
    struct Case {
        const char* locator;
        const char* scheme;
        const char* host;
        int32_t port;
        const char* user;
        const char* password;
        const char* path;
    };
    // A missing port gives -1, while one with no digits gives 0. A missing path becomes "/". Text
    // with no scheme still has its first segment taken as the host, so /local/path gives host
    // local and path /path.
    const Case cases[] = {
        {"net://h:5000", "net", "h", 5000, "", "", "/"},
        {"net://h", "net", "h", -1, "", "", "/"},
        {"http://h/a/b", "http", "h", -1, "", "", "/a/b"},
        {"http://h/a/b/", "http", "h", -1, "", "", "/a/b/"},
        {"ftp://u:pw@h:21/pub", "ftp", "h", 21, "u", "pw", "/pub"},
        {"ftp://u@h/", "ftp", "h", -1, "u", "", "/"},
        {"ftp://u@/x", "ftp", "", -1, "u", "", "/x"},
        {"net://h:port", "net", "h", 0, "", "", "/"},
        {"/local/path", "", "local", -1, "", "", "/path"},
    };
    for (const Case& c : cases) {
        btkString scheme, host, user, password, path;
        int32_t port = 7;
        ASSERT_TRUE(btk_url_split(c.locator, scheme, host, port, user, password, path)) << c.locator;
        EXPECT_EQ(text(scheme), c.scheme) << c.locator;
        EXPECT_EQ(text(host), c.host) << c.locator;
        EXPECT_EQ(port, c.port) << c.locator;
        EXPECT_EQ(text(user), c.user) << c.locator;
        EXPECT_EQ(text(password), c.password) << c.locator;
        EXPECT_EQ(text(path), c.path) << c.locator;
    }
}

TEST(BtkUrl, SplitFailsWhenNothingFollowsTheScheme)
{
    for (const char* locator : {"net", "net:", ""}) {
        btkString scheme, host, user, password, path;
        int32_t port = 7;
        EXPECT_FALSE(btk_url_split(locator, scheme, host, port, user, password, path)) << locator;
        // A failed split leaves the caller's port as it was.
        EXPECT_EQ(port, 7);
    }
}

TEST(BtkUrl, ParseCompletesPortsAndFoldsUserInformationIntoTheHost)
{
    struct Case {
        const char* locator;
        bool ok;
        const char* host;
        int32_t port;
        const char* path;
    };
    const Case cases[] = {
        {"net://h:5000", true, "h", 5000, "/"},
        {"net://h", false, "h", -1, "/"},  // no default for net
        {"http://h", true, "h", 80, "/"},
        {"HTTPS://h/x/", true, "h", 443, "/x/"},
        {"Ftp://h", true, "h", 21, "/"},
        {"http://h:0", false, "h", 0, "/"},
        {"net://u:pw@h:5000", true, "u:pw@h", 5000, "/"},
        {"net://u@h:5000", true, "u@h", 5000, "/"},
    };
    for (const Case& c : cases) {
        btkString scheme, host, path;
        int32_t port = 7;
        EXPECT_EQ(btk_url_parse(c.locator, scheme, host, port, path), c.ok) << c.locator;
        EXPECT_EQ(text(host), c.host) << c.locator;
        EXPECT_EQ(port, c.port) << c.locator;
        EXPECT_EQ(text(path), c.path) << c.locator;
    }
}

TEST(BtkCookie, MapsKeepCookiesSortedAndCopyNestedMapsWhole)
{
    httpCookie cookie;
    cookie.name = "session";
    cookie.value = "abc";
    cookie.expires = 1700000000;
    btkCookieMap by_name;
    ASSERT_TRUE(by_name.Set("session", cookie));
    // The map holds its own copy of the cookie, so reusing this local for alpha must leave session
    // at abc.
    cookie.value = "zzz";
    ASSERT_TRUE(by_name.Set("alpha", cookie));
    ASSERT_EQ(by_name.Count(), 2);
    EXPECT_EQ(text(by_name.KeyAt(0)), "alpha");
    EXPECT_EQ(text(by_name.Find("session")->value), "abc");

    btkCookieMapMap jar;
    ASSERT_TRUE(jar.Set("example.org", by_name));
    btkCookieMapMap copy(jar);
    // Both the inner source map and the outer map change after the copy, so abc below proves that
    // neither Set nor the copy constructor shares the nested cookies.
    by_name.Find("session")->value = "changed";
    jar.Find("example.org")->Find("session")->value = "jar";
    EXPECT_EQ(text(copy.Find("example.org")->Find("session")->value), "abc");
    EXPECT_EQ(copy.Find("example.org")->Count(), 2);
    EXPECT_TRUE(copy.Find("example.org")->Find("alpha") != nullptr);
    EXPECT_EQ(btk_cookie_jar().Count(), 0);
}

TEST(BtkCookie, TextMapSetReplacesOrInsertsInOrder)
{
    btkTextMap map;
    ASSERT_TRUE(map.Set("b", "1"));
    ASSERT_TRUE(map.Set("a", "2"));
    ASSERT_TRUE(map.Set("b", "3"));
    ASSERT_EQ(map.Count(), 2);
    EXPECT_EQ(text(map.KeyAt(0)), "a");
    // Setting b again replaces its value in place: the count stays 2 and index 1 now holds 3.
    EXPECT_EQ(text(map.ValueAt(1)), "3");
}
