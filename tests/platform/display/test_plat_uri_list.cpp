// The uri-list of a drop, read as the other program's bytes: which lines
// are local files, which is the link, and what is neither.
#include <gtest/gtest.h>

#include "platform/display/internal/plat_uri_list.h"

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Every row gives plat_read_uri_list one whole list and names both results, so a row expecting no
// files and no link also shows that a refused file line did not turn up as the link.
TEST(UriListRead, LocalFilesAreDecodedAndEverythingElseIsLeftOut)
{
    // HOST_NAME_MAX leaves out the terminator, hence the extra byte. The array starts zeroed and
    // gethostname is told of one byte less, so the last byte stays 0 and host can be joined into
    // the second row as a C string.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    struct Case {
        const char* what;
        // A std::string, because two rows hold a NUL byte in the middle. Their literals end in the
        // s suffix, which keeps the full length; a plain literal would be cut at the first NUL and
        // test a shorter list.
        std::string bytes;
        std::vector<std::string> files;
        std::string url;
    };
    const Case cases[] = {
        {"escapes decoded, CR LF and LF alike, no last line end",
         "file:///home/ana/report%20final.pdf\r\nfile:///home/ana/caf%C3%a9.jpg\nfile:///tmp/last",
         {"/home/ana/report final.pdf", "/home/ana/caf\xC3\xA9.jpg", "/tmp/last"}, ""},
        {"this host by any of its names, the scheme in any case",
         "file://localhost/tmp/a\r\nfile://"s + host + "/tmp/b\r\nFILE:/tmp/c\r\n", {"/tmp/a", "/tmp/b", "/tmp/c"}, ""},
        {"comments and empty lines skipped, the first link kept beside the files",
         "# from a browser\r\n\r\nhttps://example.invalid/one\r\nfile:///tmp/a\r\nhttps://example.invalid/two\r\n",
         {"/tmp/a"}, "https://example.invalid/one"},
        {"another host's file is neither a file nor a link",
         "file://otherhost/etc/passwd\r\nfile://otherhost\r\n", {}, ""},
        {"no plain path: an escaped NUL, a query, a fragment, a relative name, bad or cut escapes",
         "file:///tmp/x%00y\r\nfile:///tmp/q?x=1\r\nfile:///tmp/f#top\r\nfile:relative\r\nfile:///tmp/bad%zz\r\n"
         "file:///tmp/cut%4\r\nfile:///tmp/cut%\r\nfile:\r\n",
         {}, ""},
        {"a NUL byte in a file URI is no path (the receiver would read a shorter one)",
         "file:///tmp/a\0/../../etc/passwd\r\nfile:///tmp/b\r\n"s, {"/tmp/b"}, ""},
        {"a NUL byte in a link, or a line without a scheme, is no link",
         "https://example.invalid/\0x\r\nnot a link\r\nmailto:ana@example.invalid\r\n"s, {},
         "mailto:ana@example.invalid"},
        {"nothing", "", {}, ""},
    };
    for (const Case& c : cases) {
        const PlatUriList list = plat_read_uri_list(c.bytes);
        // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
        EXPECT_EQ(list.files, c.files) << c.what;
        EXPECT_EQ(list.url, c.url) << c.what;
    }
}

} // namespace
