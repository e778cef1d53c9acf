// This module implements ghost session playback: the decision, the line
// dispatch that carries out the records of a recorded session through the
// public calls, the callback blocks kept aside and replayed when the toolkit
// runs those callbacks, the recorded files found in place of the search,
// and the end of playback.
#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "coretools/services/ct_flags.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_image_info.h"
#include "ui/database/ui_msg.h"
#include "ui/images/img_codec.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_keys.h"
#include "ui/trails/internal/trl_family_internal.h"
#include "ui/trails/internal/trl_ghost_signatures.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_ghost.h"
#include "zarevud/rtlcore/memmgr.h"

namespace uitrl {

namespace {

constexpr int32_t kActionTrailEnd = 56;
constexpr int32_t kAttrUserInput = 30;
constexpr int32_t kAttrMapped = 43;
constexpr size_t kWordLimit = 63;
constexpr int32_t kCopyDigits = 6;
// How deep operation arguments may nest: recorded sessions nest one or two
// levels, and each level is a frame of the reader.
constexpr int32_t kMaxNesting = 8;
constexpr size_t kTypeLimit = 15;

// The row names, searched from the last row to the first.
const char16_t* const s_row_names[GHOST_ROWS] = {u"File",   u"File",    u"Create",   u"Create",       u"Destroy",
                                                 u"Manage", u"Unmanage", u"Activate", u"Exit",         u"Modify",
                                                 u"Execute", u"GlobalModify", u"GlobalExecute", u"Begin",
                                                 u"End",    u"Perform", u"Trail"};

struct callback_block {
    std::string device;
    std::string component;
    int32_t action;
    std::vector<std::vector<std::u16string>> lists; // a taken list is emptied and marked
    std::vector<bool> taken;
};

struct played_file {
    std::u16string name;
    std::u16string type;
    std::u16string copy;
};

struct play_state {
    int playback = -1;
    std::vector<callback_block> blocks; // sorted by (action, device, component)
    int capture = -1;                   // index of the entry being captured
    int depth = 0;
    std::vector<played_file> files;
    int flushed = 0;
};

play_state& play()
{
    static play_state s;
    return s;
}

std::u16string wide(const std::string& text)
{
    char16_t* converted = strtows_dup(text.c_str());
    std::u16string out = converted != nullptr ? converted : u"";
    freemem(converted);
    return out;
}

bool same_word(const std::u16string& a, const char16_t* b)
{
    const std::u16string other = b;
    return a.size() == other.size() &&
           std::equal(a.begin(), a.end(), other.begin(), [](char16_t x, char16_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

// The block list entry for the names, or -1.
int find_block(const std::string& device, const std::string& component, int32_t action)
{
    const std::vector<callback_block>& blocks = play().blocks;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].action == action && blocks[i].device == device && blocks[i].component == component)
            return static_cast<int>(i);
    }
    return -1;
}

int insert_block(const std::string& device, const std::string& component, int32_t action)
{
    std::vector<callback_block>& blocks = play().blocks;
    const auto key = [](const callback_block& b) { return std::tie(b.action, b.device, b.component); };
    callback_block entry{device, component, action, {}, {}};
    const auto at = std::upper_bound(blocks.begin(), blocks.end(), entry,
                                     [&](const callback_block& a, const callback_block& b) { return key(a) < key(b); });
    // The insert may move the elements: take the position after it.
    const auto inserted = blocks.insert(at, entry);
    return static_cast<int>(inserted - blocks.begin());
}

void flush_once()
{
    play_state& s = play();
    if (s.flushed != 0)
        return;
    s.flushed = 1;
    (void)ui_update();
}

// ---- Reading the values of a record ----------------------------------------------------------

struct record_reader {
    const char16_t* cursor;
    bool failed = false;

    std::string text()
    {
        std::string out;
        if (failed || cursor == nullptr || trl_read_string(&cursor, &out) != 0)
            failed = true;
        return out;
    }
    std::u16string wide_text()
    {
        std::u16string out;
        if (failed || cursor == nullptr || trl_read_wide(&cursor, &out) != 0)
            failed = true;
        return out;
    }
    int32_t integer()
    {
        int32_t out = 0;
        if (failed || cursor == nullptr || trl_read_int(&cursor, &out) != 0)
            failed = true;
        return out;
    }
    double real()
    {
        double out = 0.0;
        if (failed || cursor == nullptr || _ui_trail_read_value_by_type(&out, &cursor, UI_TRL_DOUBLE) == -1)
            failed = true;
        return out;
    }
};

// Values that must outlive the call they are handed to.
struct argument_arena {
    std::deque<std::string> texts;
    std::deque<std::u16string> wides;
    std::deque<std::vector<int32_t>> ints;
    std::deque<std::vector<double>> doubles;
    std::deque<std::vector<const char*>> text_lists;
    std::deque<std::vector<const char16_t*>> wide_lists;
    std::deque<std::vector<uint8_t>> bytes;
    std::deque<ui_image_info> images;
    std::deque<double> reals;
    std::deque<ui_attr_slot> discards;
};

// Image information read back: width, height and depth checked and the hex
// text of exactly the size they give before anything is allocated.
int read_image_info(record_reader& in, argument_arena& arena, ui_attr_slot* out)
{
    ui_image_info info{};
    info.flags = in.integer();
    if ((info.flags & UI_IMGINFO_WIDTH) != 0)
        info.width = in.integer();
    if ((info.flags & UI_IMGINFO_HEIGHT) != 0)
        info.height = in.integer();
    if ((info.flags & UI_IMGINFO_DEPTH) != 0)
        info.depth = in.integer();
    if ((info.flags & UI_IMGINFO_HOTSPOT) != 0) {
        info.hot_x = in.integer();
        info.hot_y = in.integer();
    }
    if ((info.flags & UI_IMGINFO_PIXELS) != 0) {
        if (info.width <= 0 || info.height <= 0 || info.depth <= 0)
            return -1;
        const int64_t bytes = static_cast<int64_t>(info.width) * info.height * (info.depth < 24 ? 1 : 4);
        if (bytes > INT32_MAX / 2)
            return -1;
        const std::string hex = in.text();
        if (in.failed || hex.size() != static_cast<size_t>(bytes) * 2)
            return -1;
        std::vector<uint8_t>& pixels = arena.bytes.emplace_back(static_cast<size_t>(bytes));
        for (size_t i = 0; i < pixels.size(); ++i) {
            const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
            const int high = digit(hex[2 * i]);
            const int low = digit(hex[2 * i + 1]);
            if (high < 0 || low < 0)
                return -1;
            pixels[i] = static_cast<uint8_t>(high << 4 | low);
        }
        info.pixels = pixels.data();
    }
    arena.images.push_back(info);
    *out = reinterpret_cast<intptr_t>(&arena.images.back());
    return in.failed ? -1 : 0;
}

int read_arguments(record_reader& in, const int32_t* types, argument_arena& arena, std::vector<ui_attr_slot>& slots,
                   int32_t class_id, int32_t depth);

// An array of the element type read into the arena: its count and the
// address of its elements as a slot.
int read_array(record_reader& in, int32_t element, argument_arena& arena, int32_t* count, ui_attr_slot* items)
{
    void* block = nullptr;
    const int read = in.cursor != nullptr ? _ui_trail_read_value_by_type(&block, &in.cursor, element | UI_TRL_ARRAY) : -1;
    if (read < 0)
        return -1;
    if (element == UI_TRL_STRING || element == UI_TRL_WSTRING) {
        auto** texts = static_cast<void**>(block);
        if (element == UI_TRL_STRING) {
            std::vector<const char*>& list = arena.text_lists.emplace_back();
            for (int i = 0; i < read; ++i)
                list.push_back(arena.texts.emplace_back(static_cast<const char*>(texts[i])).c_str());
            *items = reinterpret_cast<intptr_t>(list.data());
        } else {
            std::vector<const char16_t*>& list = arena.wide_lists.emplace_back();
            for (int i = 0; i < read; ++i)
                list.push_back(arena.wides.emplace_back(static_cast<const char16_t*>(texts[i])).c_str());
            *items = reinterpret_cast<intptr_t>(list.data());
        }
        for (int i = 0; i < read; ++i)
            freemem(texts[i]);
    } else if (element == UI_TRL_DOUBLE) {
        const auto* values = static_cast<const double*>(block);
        *items = reinterpret_cast<intptr_t>(arena.doubles.emplace_back(values, values + read).data());
    } else {
        const auto* values = static_cast<const int32_t*>(block);
        *items = reinterpret_cast<intptr_t>(arena.ints.emplace_back(values, values + read).data());
    }
    freemem(block);
    *count = read;
    return 0;
}

// The value of an attribute by its type, as a modify list holds it.
int read_attribute_value(record_reader& in, int32_t attribute, argument_arena& arena, std::vector<ui_attr_slot>& slots)
{
    int32_t type = 0;
    // A pointer attribute is refused: an address read from a trail would
    // be followed as the toolkit's own (a command, a menu, user data).
    if (attribute < 1 || attribute > 775 || _ui_krn_attr_type(attribute, &type) != 0 || type == 0 ||
        !ghost_value_type_recorded(type))
        return -1;
    if ((type & UI_TRL_ARRAY) != 0) {
        int32_t count = 0;
        ui_attr_slot items = 0;
        if (read_array(in, type & ~UI_TRL_ARRAY, arena, &count, &items) != 0)
            return -1;
        slots.push_back(count);
        slots.push_back(items);
    } else if (type == UI_TRL_DOUBLE) {
        slots.push_back(reinterpret_cast<intptr_t>(&arena.reals.emplace_back(in.real())));
    } else if (type == UI_TRL_STRING) {
        slots.push_back(reinterpret_cast<intptr_t>(arena.texts.emplace_back(in.text()).c_str()));
    } else if (type == UI_TRL_WSTRING) {
        slots.push_back(reinterpret_cast<intptr_t>(arena.wides.emplace_back(in.wide_text()).c_str()));
    } else {
        slots.push_back(in.integer());
    }
    return in.failed ? -1 : 0;
}

// An attribute list: (name, id, value) until the closing id 0.
int read_attribute_list(record_reader& in, argument_arena& arena, std::vector<ui_attr_slot>& slots)
{
    for (;;) {
        (void)in.text();
        const int32_t attribute = in.integer();
        if (in.failed)
            return -1;
        slots.push_back(attribute);
        if (attribute == 0)
            return 0;
        if (read_attribute_value(in, attribute, arena, slots) != 0)
            return -1;
    }
}

// The arguments of an operation nested depth levels below the record's own.
int read_arguments(record_reader& in, const int32_t* types, argument_arena& arena, std::vector<ui_attr_slot>& slots,
                   int32_t class_id, int32_t depth)
{
    int32_t elements = 0;
    for (const int32_t* type = types; *type != 0; ++type) {
        switch (*type) {
        case 1:
            // An output the operation may write: a slot of ours, dropped.
            slots.push_back(reinterpret_cast<intptr_t>(&arena.discards.emplace_back(0)));
            break;
        case 2:
        case 3:
            return read_attribute_list(in, arena, slots);
        case 4: {
            (void)in.text();
            const int32_t operation = in.integer();
            const ghost_signature* row = _ui_ghost_signature(operation, class_id);
            if (in.failed || row == nullptr || depth >= kMaxNesting)
                return -1;
            slots.push_back(operation);
            if (read_arguments(in, row->types, arena, slots, class_id, depth + 1) != 0)
                return -1;
            break;
        }
        case 8:
        case 10:
            slots.push_back(in.integer());
            break;
        case 29:
            elements = in.integer();
            slots.push_back(elements);
            break;
        case 9:
            (void)in.wide_text();
            slots.push_back(static_cast<uint32_t>(in.integer()));
            break;
        case 11:
            (void)in.text();
            slots.push_back(in.integer());
            break;
        case 12:
            slots.push_back(reinterpret_cast<intptr_t>(&arena.reals.emplace_back(in.real())));
            break;
        case 13:
        case 14:
            slots.push_back(reinterpret_cast<intptr_t>(arena.texts.emplace_back(in.text()).c_str()));
            break;
        case 15:
            slots.push_back(reinterpret_cast<intptr_t>(arena.wides.emplace_back(in.wide_text()).c_str()));
            break;
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
            for (int32_t i = 0; i < ghost_record_ints(*type); ++i)
                slots.push_back(in.integer());
            break;
        case 22: {
            ui_attr_slot slot = 0;
            if (read_image_info(in, arena, &slot) != 0)
                return -1;
            slots.push_back(slot);
            break;
        }
        case 23:
        case 24:
        case 25:
        case 26:
        case 27: {
            const int32_t present = in.integer();
            if (present == 0) {
                slots.push_back(0);
                break;
            }
            std::vector<int32_t>& values = arena.ints.emplace_back();
            for (int32_t i = 0; i < ghost_record_ints(*type - 7); ++i)
                values.push_back(in.integer());
            slots.push_back(reinterpret_cast<intptr_t>(values.data()));
            break;
        }
        case 30:
        case 31:
        case 32:
        case 33: {
            static const int32_t element_types[] = {UI_TRL_INT, UI_TRL_DOUBLE, UI_TRL_STRING, UI_TRL_WSTRING};
            int32_t count = 0;
            ui_attr_slot items = 0;
            // The count the preceding element-count argument gave must match.
            if (read_array(in, element_types[*type - 30], arena, &count, &items) != 0 || count != elements)
                return -1;
            slots.push_back(items);
            break;
        }
        default:
            return -1;
        }
        if (in.failed)
            return -1;
    }
    return 0;
}

// ---- The replay functions -----------------------------------------------------------------------

// A copy name of the recorder's form: "ghost", six digits and a type of at
// most 15 characters without a separator; any other name could reach
// outside the ghost directory.
bool is_copy_name(const std::string& name)
{
    const std::string prefix = "ghost";
    if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + kCopyDigits)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + kCopyDigits; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
    }
    const std::string type = name.substr(prefix.size() + kCopyDigits);
    return type.size() <= kTypeLimit && type.find_first_of("/\\:") == std::string::npos && type != "." &&
           type.find("..") == std::string::npos;
}

int replay_file(record_reader& in)
{
    const std::string name = in.text();
    const std::string type = in.text();
    const std::string copy = in.text();
    if (in.failed || name.empty() || !is_copy_name(copy))
        return -1;
    play_state& s = play();
    const std::u16string wide_name = wide(name);
    const std::u16string wide_type = wide(type);
    for (const played_file& entry : s.files) {
        if (entry.name == wide_name && entry.type == wide_type)
            return -1;
    }
    const std::string path = _ui_ghost_file_path(copy);
    s.files.push_back({wide_name, wide_type, wide(path)});
    // A resource the session took from a resource library was copied in its
    // compiled form: it goes straight into the resource database, as the
    // library would have given it.
    if (type == ".crc" && _ui_krn_res_use_resource_dlls() != 0) {
        int32_t current = 0;
        (void)ui_global_do_operation(6065, path.c_str(), name.c_str(), &current);
    }
    return 0;
}

int replay_device(int32_t row, record_reader& in)
{
    const std::string device = in.text();
    std::string resource;
    if (row == GHOST_CREATE || row == GHOST_CREATE_FROM_STRING)
        resource = in.text();
    if (in.failed || device.empty())
        return -1;
    switch (row) {
    case GHOST_CREATE:
    case GHOST_CREATE_FROM_STRING:
        flush_once();
        return ui_create_device(device.c_str(), resource.c_str());
    case GHOST_DESTROY:
        return ui_destroy_device(device.c_str());
    case GHOST_MANAGE:
        return ui_manage_device(device.c_str());
    case GHOST_UNMANAGE:
        return ui_unmanage_device(device.c_str());
    case GHOST_ACTIVATE:
        return ui_activate_device(device.c_str());
    default:
        return ui_exit_device(device.c_str(), 0) == 0 ? -2 : -1;
    }
}

int replay_modify(record_reader& in)
{
    const std::string device = in.text();
    const std::string component = in.text();
    (void)in.text();
    const int32_t attribute = in.integer();
    if (in.failed || device.empty() || component.empty())
        return -1;
    argument_arena arena;
    std::vector<ui_attr_slot> list = {attribute};
    if (read_attribute_value(in, attribute, arena, list) != 0)
        return -1;
    list.push_back(0);
    return ui_vmodify(device.c_str(), component.c_str(), list.data());
}

int replay_execute(record_reader& in, bool global)
{
    std::string device;
    std::string component;
    if (!global) {
        device = in.text();
        component = in.text();
    }
    (void)in.text();
    const int32_t operation = in.integer();
    if (in.failed || (!global && (device.empty() || component.empty())))
        return -1;
    if (global ? (operation < 6001 || operation > 6098) : (operation < 2001 || operation > 2448))
        return -1;
    int32_t class_id = 0;
    if (!global) {
        const db_handle target = _ui_krn_mgr_find_component(device.c_str(), component.c_str());
        if (target != DB_HANDLE_ERROR)
            class_id = _ui_krn_get_class_id(target) & KRN_CLASS_ID_MASK;
    }
    const ghost_signature* row = global ? _ui_ghost_global_signature(operation) : _ui_ghost_signature(operation, class_id);
    if (row == nullptr)
        return -1;
    if ((!global && operation == 2053 && device == "UI Desktop" && component == "UI Desktop") ||
        (global && operation == 6045))
        flush_once();
    argument_arena arena;
    std::vector<ui_attr_slot> slots;
    if (read_arguments(in, row->types, arena, slots, class_id, 0) != 0)
        return -1;
    slots.push_back(0);
    if (global)
        (void)ui_global_do_voperation(operation, slots.data());
    else
        (void)ui_do_voperation(device.c_str(), component.c_str(), operation, slots.data());
    return 0;
}

int replay_global_modify(record_reader& in)
{
    const int32_t attribute = in.integer();
    if (in.failed)
        return -1;
    switch (attribute) {
    case 4009:
    case 4029:
    case 4030:
    case 4033:
    case 4040:
    case 4056: {
        const int32_t value = in.integer();
        return in.failed ? -1 : ui_global_modify(attribute, value);
    }
    case 4045: {
        const std::string value = in.text();
        return in.failed ? -1 : ui_global_modify(attribute, value.c_str());
    }
    default:
        return -1;
    }
}

int replay_block_mark(int32_t row, record_reader& in)
{
    const std::string device = in.text();
    const std::string component = in.text();
    (void)in.text();
    const int32_t action = in.integer();
    if (in.failed || device.empty() || component.empty() || action < 1 || action > 135)
        return -1;
    play_state& s = play();
    if (row == GHOST_PERFORM) {
        const db_handle target = _ui_krn_mgr_find_component(device.c_str(), component.c_str());
        if (target == DB_HANDLE_ERROR)
            return -1;
        (void)_ui_krn_process_action(target, action);
        return 0;
    }
    int entry = find_block(device, component, action);
    if (row == GHOST_BEGIN) {
        if (entry < 0)
            entry = insert_block(device, component, action);
        s.blocks[static_cast<size_t>(entry)].lists.emplace_back();
        s.blocks[static_cast<size_t>(entry)].taken.push_back(false);
        s.capture = entry;
        s.depth = 0;
        return 0;
    }
    if (entry >= 0 && entry == s.capture)
        s.capture = -1;
    return 0;
}

int run_row(int32_t row, const char16_t* rest)
{
    record_reader in{rest};
    switch (row) {
    case GHOST_FILE:
    case GHOST_LIBRARY_FILE:
        return replay_file(in);
    case GHOST_CREATE:
    case GHOST_CREATE_FROM_STRING:
    case GHOST_DESTROY:
    case GHOST_MANAGE:
    case GHOST_UNMANAGE:
    case GHOST_ACTIVATE:
    case GHOST_EXIT:
        return replay_device(row, in);
    case GHOST_MODIFY:
        return replay_modify(in);
    case GHOST_EXECUTE:
        return replay_execute(in, false);
    case GHOST_GLOBAL_MODIFY:
        return replay_global_modify(in);
    case GHOST_GLOBAL_EXECUTE:
        return replay_execute(in, true);
    case GHOST_BEGIN:
    case GHOST_END:
    case GHOST_PERFORM:
        return replay_block_mark(row, in);
    default:
        return -1;
    }
}

// The end of playback: dialogs left open close the process; without any,
// or with the word "exit", it ends at once.
int end_of_playback(intptr_t, intptr_t)
{
    int treated = 0;
    db_handle* devices = nullptr;
    const int32_t count = _ui_krn_get_device_list(&devices);
    for (int32_t i = count - 1; i >= 0; --i) {
        const db_handle device = devices[i];
        const bool mapped = _ui_krn_has_attr(device, kAttrMapped) == 0 || _ui_attr_retrieve_int(device, kAttrMapped) != 0;
        if (_ui_krn_is_managed(device) != 1 || !mapped)
            continue;
        const char* name = _ui_krn_get_name(device);
        (void)ui_modify(name, name, kAttrUserInput, 0);
        (void)ui_set_action(name, name, UI_ACTION_CLOSE, [](intptr_t, intptr_t) -> int { std::exit(0); }, 0, 0);
        ++treated;
    }
    _ui_krn_free(devices);
    if (treated == 0 || _ui_ghost_word_on("exit") != 0)
        std::exit(0);
    if (_ui_ghost_word_on("spy") != 0)
        (void)ui_global_do_operation(6084);
    return 0;
}

} // namespace

int _ui_ghost_playback()
{
    play_state& s = play();
    if (s.playback < 0) {
        s.playback = _ui_ghost_word_on("play");
        if (s.playback != 0) {
            uimsg_info(UIMSG_UI_INTERNAL, "Using ghost session playback");
            (void)_ui_krn_loop_global_add_action(kActionTrailEnd, end_of_playback, 0, 0);
            if (_ui_ghost_word_on("anim") != 0)
                (void)set_mouse_animation(1);
            // With "bif" the image store looks for no PNG form of the
            // images the session names.
            (void)_ui_image_set_format_flag(_ui_ghost_word_on("bif") != 0 ? 0 : 1);
        }
    }
    return s.playback;
}

int _ui_ghost_dispatch_line(const char16_t* line)
{
    if (_ui_ghost_playback() == 0 || line == nullptr)
        return -1;
    if (line[0] != u'~')
        return 0;
    const char16_t* at = line + 1;
    while (*at == u' ' || *at == u'\t')
        ++at;
    std::u16string word;
    while (*at != 0 && *at != u' ' && *at != u'\t' && word.size() < kWordLimit)
        word.push_back(*at++);
    int32_t row = -1;
    if (word.rfind(u"Ghost", 0) == 0) {
        const std::u16string rest = word.substr(5);
        for (int32_t i = GHOST_ROWS - 1; i >= 0 && row < 0; --i) {
            if (same_word(rest, s_row_names[i]))
                row = i;
        }
    } else if (word == u"Command") {
        return 0;
    }
    play_state& s = play();
    if (s.capture >= 0) {
        callback_block& entry = s.blocks[static_cast<size_t>(s.capture)];
        if (row < 0)
            return 0; // an ordinary line inside a block is dropped
        if (row == GHOST_END && s.depth == 0) {
            record_reader in{at};
            const std::string device = in.text();
            const std::string component = in.text();
            (void)in.text();
            const int32_t action = in.integer();
            if (!in.failed && device == entry.device && component == entry.component && action == entry.action) {
                s.capture = -1;
                return 0;
            }
        }
        if (row == GHOST_BEGIN)
            ++s.depth;
        else if (row == GHOST_END)
            --s.depth;
        entry.lists.back().emplace_back(line);
        return 0;
    }
    if (row < 0) {
        (void)_ui_redraw_list_flush();
        return -1;
    }
    const int result = run_row(row, at);
    if (result != 0 && result != -2) {
        const std::string shown = [&] {
            char* narrow = wstostr_dup(line);
            std::string out = narrow != nullptr ? narrow : "";
            freemem(narrow);
            return out;
        }();
        uimsg_error(UIMSG_USER, "Unable to replay \"%s\"\n", shown.c_str());
        return 0;
    }
    return result;
}

int _ui_ghost_live_begin(db_handle component, int32_t action)
{
    const db_handle device = _ui_krn_get_device(component);
    const char* device_name = device != DB_HANDLE_ERROR ? _ui_krn_get_name(device) : nullptr;
    const char* name = _ui_krn_get_name(component);
    const int entry = find_block(device_name != nullptr ? device_name : "", name != nullptr ? name : "", action);
    if (entry < 0)
        return -1;
    callback_block& block = play().blocks[static_cast<size_t>(entry)];
    for (size_t i = 0; i < block.lists.size(); ++i) {
        if (block.taken[i])
            continue;
        block.taken[i] = true;
        const std::vector<std::u16string> lines = std::move(block.lists[i]);
        block.lists[i].clear();
        for (const std::u16string& line : lines)
            (void)_ui_ghost_dispatch_line(line.c_str());
        return 0;
    }
    return -1;
}

int _ui_ghost_live_end(db_handle component, int32_t action)
{
    const db_handle device = _ui_krn_get_device(component);
    const char* device_name = device != DB_HANDLE_ERROR ? _ui_krn_get_name(device) : nullptr;
    const char* name = _ui_krn_get_name(component);
    const int entry = find_block(device_name != nullptr ? device_name : "", name != nullptr ? name : "", action);
    if (entry < 0)
        return -1;
    play_state& s = play();
    callback_block& block = s.blocks[static_cast<size_t>(entry)];
    while (!block.taken.empty() && block.taken.front()) {
        block.taken.erase(block.taken.begin());
        block.lists.erase(block.lists.begin());
    }
    if (block.lists.empty()) {
        s.blocks.erase(s.blocks.begin() + entry);
        if (s.capture > entry)
            --s.capture;
    }
    return 0;
}

int _ui_ghost_action_is_set(db_handle component, int32_t action)
{
    if (_ui_ghost_playback() == 0)
        return 0;
    const db_handle device = _ui_krn_get_device(component);
    const char* device_name = device != DB_HANDLE_ERROR ? _ui_krn_get_name(device) : nullptr;
    const char* name = _ui_krn_get_name(component);
    return find_block(device_name != nullptr ? device_name : "", name != nullptr ? name : "", action) >= 0 ? 1 : 0;
}

const char16_t* _ui_ghost_replay_file_lookup(const char16_t* name, const char16_t* type)
{
    if (_ui_ghost_playback() == 0 || name == nullptr || type == nullptr)
        return nullptr;
    for (const played_file& entry : play().files) {
        if (entry.name == name && entry.type == type)
            return entry.copy.c_str();
    }
    return nullptr;
}

void _ui_ghost_play_reset()
{
    play() = play_state{};
}

} // namespace uitrl
