// The text conversion table, its lazy entries and public entry points.
#include "zarevud/rtlcore/btk_text_table.h"

#include "zarevud/rtlcore/btk_rtl.h"

#include <type_traits>

namespace {

// A lazy entry starts the runtime, whose start-up fills the slot, and goes on
// through the slot. A call made while the start-up runs on this thread (or
// before it has reached the fill) still finds itself in the slot; the native
// converter then serves it, rather than the entry calling itself again.
template <auto Slot, auto Native, class Fn>
struct LazyEntry;

// Splitting the signature into Args gives call exactly the parameters of its slot, so its address
// fits the slot without a cast. Slot is part of the type as well: mbs_to_wide_alloc and
// locale_mbs_to_wide_alloc share one native converter, yet each gets its own instantiation that
// looks at its own member.
template <auto Slot, auto Native, class... Args>
struct LazyEntry<Slot, Native, int32_t(Args...)> {
    static int32_t call(Args... args)
    {
        (void)btk_rtl_ensure_started();
        // The slot is read only after the start-up call, because the start-up may have replaced
        // it. The result of that call is dropped: if it failed and left the slot alone, the test
        // below still finds a converter to use.
        auto* fn = btk_text_conv_table.*Slot;
        if (fn == &call) fn = Native;
        return fn(args...);
    }
};

// Native arrives as a pointer to function, while the specialization above matches a plain function
// type, hence remove_pointer. A slot whose type differs from its native converter's fails to
// compile here or in the table below.
template <auto Slot, auto Native>
constexpr auto lazy = &LazyEntry<Slot, Native, std::remove_pointer_t<decltype(Native)>>::call;

using T = BtkTextConvTable;

// The native converter of every slot, as the start-up fills them.
constexpr BtkTextConvTable s_native = {
    .mbs_to_wide_alloc = btk_native_mbs_to_wide_alloc,
    .locale_mbs_to_wide_alloc = btk_native_mbs_to_wide_alloc,
    .mbs_to_wide_buf = btk_native_mbs_to_wide_buf,
    .mbs_to_wide_buf_ex = btk_native_mbs_to_wide_buf_ex,
    .locale_mbs_to_wide_buf = btk_native_mbs_to_wide_buf,
    .wide_to_mbs_buf = btk_native_wide_to_mbs_buf,
    .wide_to_mbs_buf_ex = btk_native_wide_to_mbs_buf_ex,
    .locale_wide_to_mbs_buf = btk_native_wide_to_mbs_buf,
    .wide_to_mbs_alloc = btk_native_wide_to_mbs_alloc,
    .locale_wide_to_mbs_alloc = btk_native_wide_to_mbs_alloc,
    .native_wide_to_mbs_buf = btk_native_wide_to_mbs_buf,
    .native_wide_to_mbs_alloc = btk_native_wide_to_mbs_alloc,
    .native_mbs_to_wide_buf = btk_native_mbs_to_wide_buf,
    .native_mbs_to_wide_alloc = btk_native_mbs_to_wide_alloc,
};

// Call-table entries of the override record for slots 1 to 10, in slot order.
constexpr int32_t s_call_of_slot[10] = {484, 488, 483, 502, 487, 481, 501, 485, 482, 486};

}  // namespace

// Every initializer is a constant expression, so the table is ready before any dynamic initializer
// runs, and a conversion made from another file's static constructor already finds a callable
// entry. A new slot needs a line here, in s_native and in both switches below.
BtkTextConvTable btk_text_conv_table = {
    .mbs_to_wide_alloc = lazy<&T::mbs_to_wide_alloc, btk_native_mbs_to_wide_alloc>,
    .locale_mbs_to_wide_alloc = lazy<&T::locale_mbs_to_wide_alloc, btk_native_mbs_to_wide_alloc>,
    .mbs_to_wide_buf = lazy<&T::mbs_to_wide_buf, btk_native_mbs_to_wide_buf>,
    .mbs_to_wide_buf_ex = lazy<&T::mbs_to_wide_buf_ex, btk_native_mbs_to_wide_buf_ex>,
    .locale_mbs_to_wide_buf = lazy<&T::locale_mbs_to_wide_buf, btk_native_mbs_to_wide_buf>,
    .wide_to_mbs_buf = lazy<&T::wide_to_mbs_buf, btk_native_wide_to_mbs_buf>,
    .wide_to_mbs_buf_ex = lazy<&T::wide_to_mbs_buf_ex, btk_native_wide_to_mbs_buf_ex>,
    .locale_wide_to_mbs_buf = lazy<&T::locale_wide_to_mbs_buf, btk_native_wide_to_mbs_buf>,
    .wide_to_mbs_alloc = lazy<&T::wide_to_mbs_alloc, btk_native_wide_to_mbs_alloc>,
    .locale_wide_to_mbs_alloc = lazy<&T::locale_wide_to_mbs_alloc, btk_native_wide_to_mbs_alloc>,
    .native_wide_to_mbs_buf = lazy<&T::native_wide_to_mbs_buf, btk_native_wide_to_mbs_buf>,
    .native_wide_to_mbs_alloc = lazy<&T::native_wide_to_mbs_alloc, btk_native_wide_to_mbs_alloc>,
    .native_mbs_to_wide_buf = lazy<&T::native_mbs_to_wide_buf, btk_native_mbs_to_wide_buf>,
    .native_mbs_to_wide_alloc = lazy<&T::native_mbs_to_wide_alloc, btk_native_mbs_to_wide_alloc>,
};

int32_t btk_mbs_to_wide_alloc(char16_t** result, size_t* count, const char* src, size_t src_len)
{
    // The slot is read again on each call, so a converter stored later serves the next call
    // without callers having to do anything.
    return btk_text_conv_table.mbs_to_wide_alloc(result, count, src, src_len);
}

int32_t btk_mbs_to_wide_buf(char16_t* dst, size_t dst_size, size_t* count, const char* src, size_t src_len)
{
    return btk_text_conv_table.mbs_to_wide_buf(dst, dst_size, count, src, src_len);
}

int32_t btk_wide_to_mbs_buf(char* dst, size_t dst_size, size_t* count, const char16_t* src, size_t src_len)
{
    return btk_text_conv_table.wide_to_mbs_buf(dst, dst_size, count, src, src_len);
}

int32_t btk_wide_to_mbs_alloc(char** result, size_t* count, const char16_t* src, size_t src_len)
{
    return btk_text_conv_table.wide_to_mbs_alloc(result, count, src, src_len);
}

// Overwrites all fourteen slots, including anything btk_text_table_set_slot or
// btk_text_table_take_i18n stored before, so replacements have to be laid on after this call.
void btk_text_table_fill()
{
    btk_text_conv_table = s_native;
}

// Slots 1 to 10 are left as they are, so converters put there through btk_text_table_set_slot
// survive.
void btk_text_table_reset_native()
{
    btk_text_conv_table.native_wide_to_mbs_buf = s_native.native_wide_to_mbs_buf;
    btk_text_conv_table.native_wide_to_mbs_alloc = s_native.native_wide_to_mbs_alloc;
    btk_text_conv_table.native_mbs_to_wide_buf = s_native.native_mbs_to_wide_buf;
    btk_text_conv_table.native_mbs_to_wide_alloc = s_native.native_mbs_to_wide_alloc;
}

// Copies function pointers rather than keeping the table, so services need not outlive the call,
// but the functions must stay callable until btk_text_table_reset_native or another store replaces
// them. A version other than 0 is taken as the promise that all four are filled.
void btk_text_table_take_i18n(const BtkI18nServices* services)
{
    if (!services || services->version == 0) return;
    btk_text_conv_table.native_wide_to_mbs_buf = services->wide_to_utf8_buf;
    btk_text_conv_table.native_wide_to_mbs_alloc = services->wide_to_utf8_alloc;
    btk_text_conv_table.native_mbs_to_wide_buf = services->utf8_to_wide_buf;
    btk_text_conv_table.native_mbs_to_wide_alloc = services->utf8_to_wide_alloc;
}

// The array index is the slot number less one: 483 stands at index 2 and gives slot 3, 486 at
// index 9 gives slot 10. Slots count from 1, which leaves 0 free to mean "no slot".
int32_t btk_text_table_slot_of_call(int32_t call_index)
{
    for (int32_t i = 0; i < 10; ++i) {
        if (s_call_of_slot[i] == call_index) return i + 1;
    }
    return 0;
}

namespace {

// Fn is deduced from the slot, so the cast restores that slot's own type. Nothing checks that fn
// really has this shape, and calling it through a different type is undefined behaviour.
template <class Fn>
void store(Fn*& slot, void (*fn)())
{
    slot = reinterpret_cast<Fn*>(fn);
}

}  // namespace

void btk_text_table_set_slot(int32_t slot, void (*fn)())
{
    // Dropping null here keeps this function from emptying a slot, which matters because the entry
    // points call through their slots without a test.
    if (!fn) return;
    BtkTextConvTable& t = btk_text_conv_table;
    // The members have different pointer types, so each needs its own store. The numbers must
    // agree with s_call_of_slot and with the switch in btk_text_table_slot.
    switch (slot) {
    case 1: store(t.mbs_to_wide_alloc, fn); break;
    case 2: store(t.locale_mbs_to_wide_alloc, fn); break;
    case 3: store(t.mbs_to_wide_buf, fn); break;
    case 4: store(t.mbs_to_wide_buf_ex, fn); break;
    case 5: store(t.locale_mbs_to_wide_buf, fn); break;
    case 6: store(t.wide_to_mbs_buf, fn); break;
    case 7: store(t.wide_to_mbs_buf_ex, fn); break;
    case 8: store(t.locale_wide_to_mbs_buf, fn); break;
    case 9: store(t.wide_to_mbs_alloc, fn); break;
    case 10: store(t.locale_wide_to_mbs_alloc, fn); break;
    case 11: store(t.native_wide_to_mbs_buf, fn); break;
    case 12: store(t.native_wide_to_mbs_alloc, fn); break;
    case 13: store(t.native_mbs_to_wide_buf, fn); break;
    case 14: store(t.native_mbs_to_wide_alloc, fn); break;
    default: break;
    }
}

// The result has a neutral type and must be cast back to the slot's shape before it is called.
// Until the start-up has filled the table it is the lazy entry, not a converter.
void (*btk_text_table_slot(int32_t slot))()
{
    const BtkTextConvTable& t = btk_text_conv_table;
    switch (slot) {
    case 1: return reinterpret_cast<void (*)()>(t.mbs_to_wide_alloc);
    case 2: return reinterpret_cast<void (*)()>(t.locale_mbs_to_wide_alloc);
    case 3: return reinterpret_cast<void (*)()>(t.mbs_to_wide_buf);
    case 4: return reinterpret_cast<void (*)()>(t.mbs_to_wide_buf_ex);
    case 5: return reinterpret_cast<void (*)()>(t.locale_mbs_to_wide_buf);
    case 6: return reinterpret_cast<void (*)()>(t.wide_to_mbs_buf);
    case 7: return reinterpret_cast<void (*)()>(t.wide_to_mbs_buf_ex);
    case 8: return reinterpret_cast<void (*)()>(t.locale_wide_to_mbs_buf);
    case 9: return reinterpret_cast<void (*)()>(t.wide_to_mbs_alloc);
    case 10: return reinterpret_cast<void (*)()>(t.locale_wide_to_mbs_alloc);
    case 11: return reinterpret_cast<void (*)()>(t.native_wide_to_mbs_buf);
    case 12: return reinterpret_cast<void (*)()>(t.native_wide_to_mbs_alloc);
    case 13: return reinterpret_cast<void (*)()>(t.native_mbs_to_wide_buf);
    case 14: return reinterpret_cast<void (*)()>(t.native_mbs_to_wide_alloc);
    default: return nullptr;
    }
}
