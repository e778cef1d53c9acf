// What the tests of windows of the message layer share: the message pump
// (translated and dispatched as the toolkit's loop does) and window classes
// registered once per process.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"

// Dispatches this thread's messages until done() holds (asked after each
// message and after each wait, since events read from the display may reach
// a procedure directly) or `milliseconds` pass: whether done() holds.
template <typename Done>
bool pump_messages_until(Done done, uint32_t milliseconds = 3000)
{
    const uint32_t start = plat_get_tick_count();
    while (plat_get_tick_count() - start < milliseconds) {
        PlatMsg msg;
        while (plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE)) {
            plat_translate_message(&msg);
            (void)plat_dispatch_message_w(&msg);
            if (done())
                return true;
        }
        if (done())
            return true;
        (void)plat_msg_wait_for_multiple_objects_ex(0, nullptr, 20, PLAT_QS_ALLINPUT, 0);
    }
    return done();
}

// Dispatches this thread's messages for `milliseconds`.
inline void pump_messages_for(uint32_t milliseconds)
{
    (void)pump_messages_until([] { return false; }, milliseconds);
}

// The window class of this name with this procedure, registered the first
// time a test of the process asks for the name: its atom, 0 when the
// registration failed.
inline uint16_t test_window_class(const char16_t* name, PlatWndProc procedure)
{
    static std::map<std::u16string, uint16_t> s_classes;
    const auto [entry, added] = s_classes.try_emplace(name, 0);
    if (added) {
        PlatWndClassW wc{};
        wc.wnd_proc = procedure;
        wc.class_name = name;
        entry->second = plat_register_class_w(&wc);
    }
    return entry->second;
}

// Destroys the top-level windows of the class that a test left behind and
// takes the class back, for a fixture that registers its class anew in each
// test: window classes last as long as the process otherwise, and the next
// test's registration would find the name taken.
inline void release_test_window_class(const char16_t* name)
{
    struct Search {
        const char16_t* name;
        std::vector<PlatHwnd> found;
    } search{name, {}};
    (void)plat_enum_windows(
        [](PlatHwnd hwnd, PlatLparam data) -> int32_t {
            auto* of = reinterpret_cast<Search*>(data);
            char16_t class_name[256] = {};
            if (plat_get_class_name_w(hwnd, class_name, 256) > 0 && std::u16string(class_name) == of->name)
                of->found.push_back(hwnd);
            return 1;
        },
        reinterpret_cast<PlatLparam>(&search));
    for (PlatHwnd hwnd : search.found)
        if (plat_is_window(hwnd))
            (void)plat_destroy_window(hwnd);
    (void)plat_unregister_class_w(name, nullptr);
}
