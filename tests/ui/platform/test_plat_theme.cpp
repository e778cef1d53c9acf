// The visual-styles and composition wrappers: their fallbacks without the
// libraries, and the loading rules over fake libraries of the mapped names,
// which a child process finds on its library search path.
#include "ui/platform/plat_theme.h"

#include <cstdlib>

#include "platform/plat_library.h"
#include "tests/support/spawn_child.h"
#include "tests/ui/platform/platform_fixture.h"

namespace {

// Runs the current test again with the fake libraries of folder first on
// the search path; true inside that child.
bool run_with_fakes(const char* folder)
{
    // The variable is set further down for the child alone. Without this test the child would
    // start a child of its own, and so on without end.
    if (std::getenv("ZV_FAKE_THEME_CHILD") != nullptr)
        return true;
    // The inherited search path is dropped before the new one is added, so the list holds one such
    // entry. A new process is needed because the dynamic loader reads the variable when a program
    // starts.
    std::vector<std::string> environment = spawn_child::environment_without({"LD_LIBRARY_PATH="});
    environment.push_back(std::string("LD_LIBRARY_PATH=") + ZV_FAKE_THEME_DIR + "/" + folder);
    environment.emplace_back("ZV_FAKE_THEME_CHILD=1");
    // The parent takes its result from the child's run and then returns false, so the test body is
    // left to the child.
    spawn_child::expect_passed(spawn_child::run(environment, spawn_child::current_test()));
    return false;
}

// Checks the answers given when no library is in use: null for opening a theme, UINT_E_HANDLE for
// theme and buffered paint calls, 0 for yes-or-no questions and UINT_E_NOINTERFACE for
// composition. Also run with the fakes, to show that they are bypassed.
void expect_fallbacks()
{
    int32_t value = 0;
    int32_t enabled = 0;
    EXPECT_EQ(_uint_OpenThemeData(nullptr, u"BUTTON"), nullptr);
    EXPECT_EQ(_uint_CloseThemeData(nullptr), UINT_E_HANDLE);
    EXPECT_EQ(_uint_GetThemeInt(nullptr, 1, 1, 2401, &value), UINT_E_HANDLE);
    EXPECT_EQ(_uint_DrawThemeText(nullptr, nullptr, 1, 1, u"x", 1, 0, 0, nullptr, nullptr), UINT_E_HANDLE);
    EXPECT_EQ(_uint_BufferedPaintInit(), UINT_E_HANDLE);
    EXPECT_EQ(_uint_IsThemeActive(), 0);
    EXPECT_EQ(_uint_IsThemePartDefined(nullptr, 1, 1), 0);
    EXPECT_EQ(_uint_DwmIsCompositionEnabled(&enabled), UINT_E_NOINTERFACE);
    EXPECT_EQ(_uint_DwmSetWindowAttribute(nullptr, 2, &value, sizeof value), UINT_E_NOINTERFACE);
    // Both outputs still hold their initial 0, so a failing wrapper leaves the caller's variables
    // alone.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(enabled, 0);
}

} // namespace

TEST(ThemeTest, WithoutTheLibrariesEveryWrapperFallsBack)
{
    EXPECT_EQ(_uint_load_theme_library(), 0);
    expect_fallbacks();
    EXPECT_EQ(plat_library_find_loaded("UXTHEME"), nullptr);
}

TEST(ThemeTest, TheLibraryIsCalledWhileTheApplicationIsThemed)
{
    if (!run_with_fakes("full"))
        return;
    int32_t value = 0;
    const std::string printed = printed_by([&] {
        EXPECT_EQ(_uint_OpenThemeData(nullptr, u"BUTTON"), reinterpret_cast<UintHtheme>(0x5EED));
        EXPECT_EQ(_uint_GetThemeInt(nullptr, 1, 1, 2401, &value), UINT_S_OK);
        EXPECT_EQ(_uint_DrawThemeText(nullptr, nullptr, 1, 1, u"x", 1, 0, 0, nullptr, nullptr), 1);
        UintThemeTextOptions options{};
        options.size = sizeof options;
        // An options record with flags 0 is answered like a null one, with 1; the answer becomes 2
        // once flags is set.
        EXPECT_EQ(_uint_DrawThemeText(nullptr, nullptr, 1, 1, u"x", 1, 0, 0, nullptr, &options), 1);
        options.flags = 1;
        EXPECT_EQ(_uint_DrawThemeText(nullptr, nullptr, 1, 1, u"x", 1, 0, 0, nullptr, &options), 2);
        int32_t enabled = 0;
        EXPECT_EQ(_uint_DwmIsCompositionEnabled(&enabled), UINT_S_OK);
        EXPECT_EQ(enabled, 1);
    });
    // The property asked for was 2401, and the value returned is one more, which shows that the
    // argument and the output both passed through the wrapper.
    EXPECT_EQ(value, 2402);
    EXPECT_NE(printed.find("fake dwmapi: DwmIsCompositionEnabled"), std::string::npos) << printed;

    // Visual styles switched off: every wrapper falls back from the next call.
    PlatLibrary* library = plat_library_find_loaded("UXTHEME");
    ASSERT_NE(library, nullptr);
    // Looked up in the library that is already loaded, so the switch acts on the very copy the
    // wrappers call.
    auto* set_themed = reinterpret_cast<void (*)(int)>(plat_library_symbol(library, "fake_uxtheme_set_themed"));
    ASSERT_NE(set_themed, nullptr);
    set_themed(0);
    const std::string after = printed_by(expect_fallbacks);
    EXPECT_EQ(after, "");
    // Switching back takes effect without loading again, so the fallback state is not remembered.
    set_themed(1);
    EXPECT_EQ(_uint_IsThemeActive(), 1);
}

TEST(ThemeTest, ALibraryLackingARequiredEntryPointIsNeverCalled)
{
    if (!run_with_fakes("no_documentation"))
        return;
    const std::string printed = printed_by([] {
        EXPECT_EQ(_uint_load_theme_library(), 0);
        expect_fallbacks();
    });
    // No output means that none of the fake's printing functions ran, and the check after it shows
    // that the rejected library does not stay loaded.
    EXPECT_EQ(printed, "");
    EXPECT_EQ(plat_library_find_loaded("UXTHEME"), nullptr);
}
