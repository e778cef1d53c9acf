/*
 * Tests how a 32-digit device id is obtained: derived from a network adapter's address when one
 * qualifies, otherwise random and stored in the registry. The fixture builds both inputs in a
 * scratch directory: a tree of adapter directories whose path is passed to the functions, and a
 * registry found through KVX_REGISTRY_DIR. The choice of adapter is tested directly through
 * btkDeviceId_MacText. The tests of btkDeviceId_Get each ask for a fresh process, because that
 * function caches its answer.
 */
#include "zarevud/asyncore/srcmsg/btkdeviceid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/spawn_child.h"
#include "zarevud/baselib/srcsys/btkregistry.h"
#include "zarevud/baselib/srcsys/btkuuid.h"

namespace {

// A described /sys/class/net tree and a registry of the test's own.
struct DeviceIdFixture : ::testing::Test {
    ScratchDir scratch;
    // Must stay declared after scratch, since members are initialised in order of declaration.
    std::string net = scratch / "net";

    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        ASSERT_EQ(mkdir(net.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((scratch / "registry").c_str(), 0700), 0);
        // The last argument replaces a value left by an earlier test in the same process.
        setenv("KVX_REGISTRY_DIR", (scratch / "registry").c_str(), 1);
        ASSERT_EQ(btkUuid_ModuleStart(), 0);
    }
    void TearDown() override { btkUuid_ModuleEnd(); }

    // An adapter: bus "pci" or "usb", wireless or not.
    void adapter(const std::string& name, const std::string& address, const char* bus, bool wireless)
    {
        const std::string dir = net + "/" + name;
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        // Derives the byte count from the text: 17 characters give (17 + 1) / 3 = 6, and the 23 of
        // an eight-byte address give 8.
        ASSERT_TRUE(write_file(dir + "/addr_len", std::to_string((address.size() + 1) / 3) + "\n"));
        ASSERT_TRUE(write_file(dir + "/address", address + "\n"));
        ASSERT_TRUE(write_file(dir + "/type", "1\n"));
        if (wireless) {
            ASSERT_EQ(mkdir((dir + "/wireless").c_str(), 0700), 0);
        }
        ASSERT_EQ(mkdir((dir + "/device").c_str(), 0700), 0);
        // The link may dangle, as symlink does not check its target; the bus is named by the last
        // component of the link text.
        ASSERT_EQ(symlink((std::string("../../../bus/") + bus).c_str(), (dir + "/device/subsystem").c_str()), 0);
    }
    // Gives "" for a missing key, a missing value and a null text alike, so callers cannot tell
    // these apart.
    std::string stored()
    {
        btkUserRegistry registry;
        btkRegistryKey orvo;
        btkString value;
        if (!registry.OpenRootDefault(BTK_REG_READ_WRITE) || !orvo.Open(registry.RootKey(), "Software\\KVX\\Orvo") ||
            !orvo.GetString("DeviceID", value))
            return "";
        return value.Text() != nullptr ? value.Text() : "";
    }
    void store(const char* text)
    {
        btkUserRegistry registry;
        btkRegistryKey orvo;
        ASSERT_TRUE(registry.OpenRootDefault(BTK_REG_READ_WRITE));
        // Create rather than Open, because the test's registry starts without this key.
        ASSERT_TRUE(orvo.Create(registry.RootKey(), "Software\\KVX\\Orvo"));
        ASSERT_TRUE(orvo.SetString("DeviceID", btkString(text)));
    }
};

} // namespace

TEST_F(DeviceIdFixture, AdapterChoiceFollowsBusKindAndAddressOrder)
{
    struct Adapter {
        const char* name;
        const char* address;
        const char* bus;
        bool wireless;
    };
    struct Case {
        std::vector<Adapter> adapters;
        const char* mac; // null: none
    };
    // Within one kind the lowest address wins, so 11 beats aa. PCI wireless 99 beats USB wired 01,
    // and PCI wired ff beats PCI wireless 10, so kind outranks address. An eight-byte address and
    // a lone USB adapter give none.
    const Case cases[] = {
        {{{"eth0", "aa:bb:cc:dd:ee:ff", "pci", false}}, "aa-bb-cc-dd-ee-ff"},
        {{{"eth0", "aa:bb:cc:dd:ee:ff", "pci", false}, {"eth1", "11:22:33:44:55:66", "pci", false}},
         "11-22-33-44-55-66"},
        {{{"eth0", "01:02:03:04:05:06", "usb", false}, {"wlan0", "99:88:77:66:55:44", "pci", true}},
         "99-88-77-66-55-44"},
        {{{"wlan0", "10:00:00:00:00:00", "pci", true}, {"eth0", "ff:00:00:00:00:00", "pci", false}},
         "ff-00-00-00-00-00"},
        {{{"ib0", "01:02:03:04:05:06:07:08", "pci", false}, {"eth0", "01:02:03:04:05:06", "usb", false}}, nullptr},
        {{}, nullptr},
    };
    // Advanced while the directory is named, so failure messages count the rows from 1.
    int index = 0;
    for (const Case& c : cases) {
        const std::string root = scratch / ("net" + std::to_string(index++));
        ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
        // adapter() builds under net, so it is pointed at this row's own tree.
        net = root;
        for (const Adapter& a : c.adapters)
            adapter(a.name, a.address, a.bus, a.wireless);
        // Six pairs and five dashes make 17 characters, plus the terminator.
        char mac[18] = {};
        EXPECT_EQ(btkDeviceId_MacText(mac, root.c_str()), c.mac != nullptr) << index;
        if (c.mac != nullptr) {
            EXPECT_STREQ(mac, c.mac);
        }
    }
}

TEST_F(DeviceIdFixture, WiredPciAdapterGivesTheNameBasedIdOnEveryCall)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    adapter("eth0", "aa:bb:cc:dd:ee:ff", "pci", false);
    char text[BTK_DEVICE_ID_TEXT];
    ASSERT_TRUE(btkDeviceId_Get(text, net.c_str()));
    // A literal can be expected because the id follows from the address alone; changing the
    // derivation would change the ids of existing devices.
    EXPECT_STREQ(text, "8f8a93033d24542fb853e249dfb72c4b");
    EXPECT_EQ(stored(), ""); // never written to the registry
    // Cached: the same answer without the tree.
    char again[BTK_DEVICE_ID_TEXT];
    ASSERT_TRUE(btkDeviceId_Get(again, "/nonexistent"));
    EXPECT_STREQ(again, text);
}

TEST_F(DeviceIdFixture, WithoutAdaptersARandomIdIsStoredAndKept)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    char text[BTK_DEVICE_ID_TEXT];
    ASSERT_TRUE(btkDeviceId_Get(text, net.c_str()));
    // The id is random, so only its form can be checked here.
    EXPECT_EQ(std::string(text).size(), 32u);
    EXPECT_EQ(std::string(text).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(stored(), text);
    // A later run reads the same value.
    char next[BTK_DEVICE_ID_TEXT];
    // Reads the registry directly, where btkDeviceId_Get could answer from its cache.
    ASSERT_TRUE(btkDeviceId_FromRegistry(next));
    EXPECT_STREQ(next, text);
}

TEST_F(DeviceIdFixture, StoredIdThatIsNotThirtyTwoDigitsFailsAndStays)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    store("0123456789abcdef0123456789abcde"); // 31 digits
    char text[BTK_DEVICE_ID_TEXT];
    EXPECT_FALSE(btkDeviceId_Get(text, net.c_str()));
    // The second call shows that a failure is not replaced by a fresh id on retry.
    EXPECT_FALSE(btkDeviceId_Get(text, net.c_str()));
    EXPECT_EQ(stored(), "0123456789abcdef0123456789abcde");
}
