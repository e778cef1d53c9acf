// Installed product releases: release texts and their numbers, which
// releases are accepted, and the registry walk over both views and both
// depths.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/vexil_releases.h"
#include "check/vexil_verdict.h"
#include "platform/plat_env.h"
#include "platform/plat_registry.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string release_text_of(const ReleaseNumber& number)
{
    return std::to_string(number.part[0]) + "." + std::to_string(number.part[1]) + "." +
           std::to_string(number.part[2]) + "." + std::to_string(number.part[3]);
}

// A private registry for one test, with helpers to write release keys.
class ReleaseRegistry {
public:
    // The static helper below writes wherever these variables point, so an object of this class
    // must be alive while keys are added.
    ReleaseRegistry()
    {
        plat_env_set("KVX_REGISTRY_DIR", m_dir.path().c_str());
        plat_env_set("KVX_REGISTRY_MACHINE_DIR", (m_dir.path() + "/machine").c_str());
    }
    // Writes a key below the product key of a view with the given values
    // (an empty text leaves the value out).
    static void add(uint32_t view, const std::string& below, const std::string& location, const std::string& release)
    {
        PlatHKey key = nullptr;
        // The name is appended without a separator. A backslash inside it makes a second level, as
        // in "C\\D".
        const std::string path = std::string(VEXIL_PRODUCT_KEY) + below;
        // A failed assertion returns from this helper only; the calling test goes on without the
        // key.
        ASSERT_EQ(plat_reg_create_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                           PLAT_KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
                  0)
            << path;
        for (const auto& [name, value] : {std::pair{"InstallLocation", location}, std::pair{"Release", release}}) {
            if (value.empty())
                continue;
            const auto* bytes = reinterpret_cast<const uint8_t*>(value.c_str());
            EXPECT_EQ(plat_reg_set_value_ex_a(key, name, 0, PLAT_REG_SZ, bytes, static_cast<uint32_t>(value.size() + 1)),
                      0);
        }
        (void)plat_reg_close_key(key);
    }

private:
    ScratchDir m_dir;
};

} // namespace

TEST(VexilReleases, ReleaseTextsGiveTheirNumbers)
{
    struct Case {
        const char* text;
        const char* number;
    };
    // Parts wrap at 16 bits: 65540 - 65536 gives 4, and -1 becomes 65535. Leading spaces and signs
    // are taken. An empty part ends the reading, so the 1 in "7..1" is never reached, and a fifth
    // part is ignored.
    const Case cases[] = {
        {"5.0.3.0", "5.0.3.0"}, {"7.1.0.0.5", "7.1.0.0"}, {"7..1", "7.0.0.0"}, {".5", "0.0.0.0"},
        {"7.x", "7.0.0.0"},     {"65540", "4.0.0.0"},     {"12", "12.0.0.0"},   {"", "0.0.0.0"},
        {"7.", "7.0.0.0"},      {" 4.+2.-1", "4.2.65535.0"},
    };
    for (const Case& c : cases) {
        // Filled with nines beforehand, so a part that the parser leaves untouched is noticed
        // instead of passing for a zero.
        ReleaseNumber number{{9, 9, 9, 9}};
        vexil_parse_release(c.text, &number);
        EXPECT_EQ(release_text_of(number), c.number) << "\"" << c.text << "\"";
    }
}

TEST(VexilReleases, OnlyFourAndLaterFromFiveZeroThreeOnAreAccepted)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"5.0.2.0", false}, {"3.9.9.9", false}, {"5.0.1.9", false}, {"5.0.3.0", true},
        {"4.0.0.0", true},  {"12", true},       {"5.1", true},      {"6", true},
    };
    for (const Case& c : cases) {
        ReleaseNumber number{};
        vexil_parse_release(c.text, &number);
        EXPECT_EQ(vexil_release_supported(number), c.accepted) << c.text;
    }
}

TEST(VexilReleases, BothViewsAndDepthsAreReadNewestFirstWithDuplicates)
{
    ReleaseRegistry registry;
    std::vector<InstalledRelease> none;
    // An empty registry is reported by false, and the list stays empty.
    EXPECT_FALSE(vexil_find_installed_releases(&none));
    EXPECT_TRUE(none.empty());

    ReleaseRegistry::add(PLAT_KEY_WOW64_64KEY, "A", "/opt/a", "5.0.3.0");
    ReleaseRegistry::add(PLAT_KEY_WOW64_64KEY, "B\\Deep", "/opt/deep64", "9.0.0.0"); // two levels: 32-bit only
    // Without a Release value the key is no release; it appears neither in the list nor in the
    // output.
    ReleaseRegistry::add(PLAT_KEY_WOW64_64KEY, "NoRelease", "/opt/n", "");
    ReleaseRegistry::add(PLAT_KEY_WOW64_32KEY, "C", "/opt/c", "4.0.0.0");
    ReleaseRegistry::add(PLAT_KEY_WOW64_32KEY, "C\\D", "/opt/d", "5.0.1.0");
    ReleaseRegistry::add(PLAT_KEY_WOW64_32KEY, "E", "/opt/e", "5.0.3.0");
    ReleaseRegistry::add(PLAT_KEY_WOW64_32KEY, "Long", std::string(1023, 'x'), "8.0.0.0");
    ReleaseRegistry::add(PLAT_KEY_WOW64_32KEY, "Longest", std::string(1022, 'y'), "7.0.0.0");

    std::vector<InstalledRelease> found;
    vexil_verbose = true;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(vexil_find_installed_releases(&found));
    const std::string printed = testing::internal::GetCapturedStdout();
    vexil_verbose = false;
    std::vector<std::string> order;
    // Eight characters hold the short locations whole and cut the run of 1022 letters down to
    // something readable.
    for (const InstalledRelease& release : found)
        order.push_back(release.release_text + " " + release.install_location.substr(0, 8));
    EXPECT_EQ(order, (std::vector<std::string>{"7.0.0.0 yyyyyyyy", "5.0.3.0 /opt/a", "5.0.3.0 /opt/e",
                                               "5.0.1.0 /opt/d", "4.0.0.0 /opt/c"}));
    EXPECT_EQ(found[0].install_location.size(), 1022u);
    // The parsed number must belong to the same entry as the text after sorting.
    EXPECT_EQ(release_text_of(found[3].number), "5.0.1.0");
    // One line a release, as each is read: the 64-bit view, the 32-bit one,
    // then its second level.
    EXPECT_EQ(printed, "found orvo version 5.0.3.0\nfound orvo version 4.0.0.0\nfound orvo version 5.0.3.0\n"
                       "found orvo version 7.0.0.0\nfound orvo version 5.0.1.0\n");

    // Each view and depth alone.
    std::vector<InstalledRelease> deep;
    // With true only the second level is read, so of the 32-bit keys just "C\\D" remains.
    EXPECT_TRUE(vexil_read_release_keys(PLAT_KEY_WOW64_32KEY, true, &deep));
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0].install_location, "/opt/d");
    // The 64-bit view's second level is never read by the search.
    std::vector<InstalledRelease> deep64;
    // Asked for directly, the key is found. Its absence from the list above is therefore the
    // search's choice and not a failed read.
    EXPECT_TRUE(vexil_read_release_keys(PLAT_KEY_WOW64_64KEY, true, &deep64));
    ASSERT_EQ(deep64.size(), 1u);
    EXPECT_EQ(deep64[0].install_location, "/opt/deep64");
}
