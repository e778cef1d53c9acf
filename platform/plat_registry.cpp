// This module implements the Windows-shaped registry calls over the stored
// key trees: key handles, path resolution with the 32-bit view, access
// rights, and the narrow and wide forms of names and string data.

#include "platform/plat_registry.h"

#include "platform/internal/plat_registry_store.h"
#include "platform/plat_lasterror.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

// The record behind an opened key handle. It keeps the path and no pointer to a Node, so each call
// looks the key up again and notices when it has been deleted meanwhile. It is not changed after
// new_handle has made it.
struct PlatRegKey {
    plat_reg::Root root;
    std::vector<std::string> path;  // from the root, with the view applied
    // The rights asked for at opening, without the two view flags; on_key checks them on later
    // calls.
    uint32_t access;
};

namespace {

using plat_reg::Node;
using plat_reg::Root;
using plat_reg::RootView;
using plat_reg::Value;

// The calls in this module return their error code directly as the result, hence the signed copies
// of the error constants.
constexpr int32_t OK = 0;
constexpr int32_t E_NOT_FOUND = static_cast<int32_t>(PLAT_ERROR_FILE_NOT_FOUND);
constexpr int32_t E_ACCESS = static_cast<int32_t>(PLAT_ERROR_ACCESS_DENIED);
constexpr int32_t E_HANDLE = static_cast<int32_t>(PLAT_ERROR_INVALID_HANDLE);
constexpr int32_t E_PARAMETER = static_cast<int32_t>(PLAT_ERROR_INVALID_PARAMETER);
constexpr int32_t E_MORE_DATA = static_cast<int32_t>(PLAT_ERROR_MORE_DATA);
constexpr int32_t E_NO_MORE = static_cast<int32_t>(PLAT_ERROR_NO_MORE_ITEMS);
constexpr int32_t E_DELETED = static_cast<int32_t>(PLAT_ERROR_KEY_DELETED);
constexpr int32_t E_BAD_PATH = static_cast<int32_t>(PLAT_ERROR_BAD_PATHNAME);

// Asking for one of these rights is enough for open_in to refuse a read-only key.
constexpr uint32_t WRITE_RIGHTS = PLAT_KEY_SET_VALUE | PLAT_KEY_CREATE_SUB_KEY | PLAT_KEY_CREATE_LINK;

// Narrow calls count names in UTF-8 bytes and convert string data; wide
// calls count UTF-16 units and pass data unchanged.
enum class Form { Narrow, Wide };

// Guards s_handles and the reading of a record through it. It is released before with_root is
// entered, so work on the key trees does not hold up the handle table.
std::mutex s_handles_lock;
std::unordered_set<PlatRegKey*> s_handles;

// A key as a call sees it: the root, the path and the rights of its handle.
struct KeyRef {
    Root root;
    std::vector<std::string> path;
    uint32_t access;
};

int32_t resolve_handle(PlatHKey key, KeyRef& ref)
{
    // The predefined keys are fixed values and not records, so they must be recognised before the
    // table lookup. They carry full rights; what is read-only is decided later at the node.
    if (key == PLAT_HKEY_CURRENT_USER || key == PLAT_HKEY_LOCAL_MACHINE) {
        ref = KeyRef{key == PLAT_HKEY_CURRENT_USER ? Root::User : Root::Machine, {}, PLAT_KEY_ALL_ACCESS};
        return OK;
    }
    // The classes root has no tree of its own: it stands for Software\Classes in the user's tree,
    // so a sub key "Foo" resolves to the path Software, Classes, Foo.
    if (key == PLAT_HKEY_CLASSES_ROOT) {
        ref = KeyRef{Root::User, {"Software", "Classes"}, PLAT_KEY_ALL_ACCESS};
        return OK;
    }
    std::lock_guard<std::mutex> guard(s_handles_lock);
    // The handle is only compared here and not dereferenced until it is known to be in the table.
    // A null or closed handle therefore ends in E_HANDLE.
    if (s_handles.count(key) == 0)
        return E_HANDLE;
    // The record is copied while the lock is held, so another thread may close the handle
    // afterwards without disturbing a call that is already under way.
    ref = KeyRef{key->root, key->path, key->access};
    return OK;
}

PlatHKey new_handle(const KeyRef& ref, uint32_t access)
{
    // The record belongs to the table from here on and is freed by plat_reg_close_key.
    auto* record = new PlatRegKey{ref.root, ref.path, access};
    std::lock_guard<std::mutex> guard(s_handles_lock);
    s_handles.insert(record);
    return record;
}

bool is_string_type(uint32_t type)
{
    // Only data of these types is converted between UTF-8 and UTF-16 in the narrow calls; all
    // other types pass through byte for byte.
    return type == PLAT_REG_SZ || type == PLAT_REG_EXPAND_SZ || type == PLAT_REG_MULTI_SZ;
}

// A name as the caller passed it, in UTF-8; false when wide text does not
// convert.
template <typename Char>
bool name_text(const Char* name, std::string& out)
{
    out.clear();
    // A null name becomes the empty name, which means the key itself where a sub key is expected
    // and the unnamed value where a value name is expected.
    if (name == nullptr)
        return true;
    if constexpr (sizeof(Char) == 1) {
        out = name;
    } else {
        size_t n = 0;
        while (name[n] != 0)
            ++n;
        for (size_t i = 0; i < n; ++i) {
            const bool high = name[i] >= 0xD800 && name[i] <= 0xDBFF;
            const bool low = name[i] >= 0xDC00 && name[i] <= 0xDFFF;
            // A low surrogate may only follow a high one, and a high one must be followed by a low
            // one. The pair D83D DE00 passes, and the index then skips its second half; D83D alone
            // or at the end fails.
            if (low || (high && (i + 1 == n || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)))
                return false;
            if (high)
                ++i;
        }
        out = plat_reg::utf8_from_units(name, n);
    }
    return true;
}

// The components of sub_key appended to ref's path, the 32-bit view applied.
int32_t extend_path(KeyRef& ref, const std::string& sub_key, uint32_t access)
{
    // Sub keys are relative to the handle, so a leading backslash is refused, while doubled and
    // trailing ones are merely skipped below.
    if (!sub_key.empty() && sub_key.front() == '\\')
        return E_BAD_PATH;
    size_t start = 0;
    // Runs once more when start equals the size, which handles an empty last component. "Foo\Bar"
    // gives Foo (0 to 3), then Bar (4 to 7), and stops at start 8. An empty sub_key adds nothing
    // and leaves the path of the handle itself.
    while (start <= sub_key.size()) {
        size_t end = sub_key.find('\\', start);
        if (end == std::string::npos)
            end = sub_key.size();
        if (end > start)
            ref.path.push_back(sub_key.substr(start, end - start));
        start = end + 1;
    }
    // The host keeps the 32-bit software keys of the machine apart.
    if ((access & PLAT_KEY_WOW64_32KEY) != 0 && ref.root == Root::Machine && !ref.path.empty() &&
        plat_reg::compare_names(ref.path[0], "SOFTWARE") == 0 &&
        (ref.path.size() < 2 || plat_reg::compare_names(ref.path[1], "WOW6432Node") != 0))
        ref.path.insert(ref.path.begin() + 1, "WOW6432Node");
    return OK;
}

// Walks down one component at a time; an empty path gives root itself. The result points into the
// tree, and the callers use it only inside their with_root callback.
Node* find(Node* root, const std::vector<std::string>& path)
{
    Node* node = root;
    for (const std::string& component : path) {
        node = node->child(component);
        if (node == nullptr)
            return nullptr;
    }
    return node;
}

// Like find, but makes the components that are missing, including those in the middle of the path.
// The result is therefore a reference and not a pointer that may be null.
Node& ensure(Node& root, const std::vector<std::string>& path, bool* created)
{
    Node* node = &root;
    for (const std::string& component : path)
        node = &node->ensure_child(component, created);
    return *node;
}

// The length of a name in the units of form.
uint32_t name_units(const std::string& name, Form form)
{
    // The terminator is not counted. A name "é" has length 2 in the narrow form and 1 in the wide
    // form, so the form must match the buffers the caller will size from it.
    return static_cast<uint32_t>(form == Form::Narrow ? name.size() : plat_reg::units_from_utf8(name).size());
}

// Copies a name into a caller's buffer of *size units; 234 when it does not
// fit with its terminator. *size becomes the name's length.
template <typename Char>
int32_t give_name(const std::string& name, Char* buffer, uint32_t* size)
{
    if (buffer == nullptr || size == nullptr)
        return E_PARAMETER;
    if constexpr (sizeof(Char) == 1) {
        // The terminator needs room too: a name of 3 units takes a *size of at least 4, which then
        // becomes 3. When the buffer is short, *size stays as it was and does not tell the size
        // needed, unlike in give_data.
        if (name.size() + 1 > *size)
            return E_MORE_DATA;
        std::memcpy(buffer, name.c_str(), name.size() + 1);
        *size = static_cast<uint32_t>(name.size());
    } else {
        const std::u16string units = plat_reg::units_from_utf8(name);
        if (units.size() + 1 > *size)
            return E_MORE_DATA;
        std::memcpy(buffer, units.c_str(), (units.size() + 1) * sizeof(char16_t));
        *size = static_cast<uint32_t>(units.size());
    }
    return OK;
}

// A value's data as the form hands it out.
std::vector<uint8_t> data_out(const Value& value, Form form)
{
    // String data is held as UTF-16 bytes, so the wide form hands it out as it is. In the narrow
    // form an ASCII text of 3 characters with its terminator shrinks from 8 bytes to 4.
    if (form == Form::Wide || !is_string_type(value.type))
        return value.data;
    const std::u16string units = plat_reg::units_from_bytes(value.data.data(), value.data.size());
    const std::string text = plat_reg::utf8_from_units(units.data(), units.size());
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Without data this is a size query that succeeds and stores the size in *data_size. With data
// that is too short, nothing is copied, but *data_size and *type are still set: 8 bytes for a
// buffer of 4 give E_MORE_DATA and a *data_size of 8, with which the caller can try again.
int32_t give_data(const Value& value, Form form, uint32_t* type, uint8_t* data, uint32_t* data_size)
{
    if (data != nullptr && data_size == nullptr)
        return E_PARAMETER;
    const std::vector<uint8_t> bytes = data_out(value, form);
    int32_t rc = OK;
    if (data_size != nullptr) {
        if (data != nullptr) {
            if (bytes.size() > *data_size)
                rc = E_MORE_DATA;
            else if (!bytes.empty())
                std::memcpy(data, bytes.data(), bytes.size());
        }
        *data_size = static_cast<uint32_t>(bytes.size());
    }
    if (type != nullptr)
        *type = value.type;
    return rc;
}

// ---- operations on UTF-8 names ------------------------------------------------

struct OpenArgs {
    // The target key with its full path, not the parent; the handle is made from it after success.
    KeyRef ref;
    uint32_t access;
    bool create;
    uint32_t disposition;
};

// Opens (or, with create, makes) the key; the disposition tells which.
int32_t open_in(RootView& view, void* data)
{
    auto* args = static_cast<OpenArgs*>(data);
    // Lookups go through the merged tree and changes go to the writable one, here and in the
    // functions below.
    Node* node = find(view.merged, args->ref.path);
    if (node != nullptr) {
        args->disposition = PLAT_REG_OPENED_EXISTING_KEY;
        // An existing key that is read-only can still be opened, as long as no right in
        // WRITE_RIGHTS is asked for.
        return (node->read_only && (args->access & WRITE_RIGHTS) != 0) ? E_ACCESS : OK;
    }
    if (!args->create)
        return E_NOT_FOUND;
    // The depth is limited only when a key is made. The check stands before ensure so that a
    // refused path leaves no half-made branch behind.
    if (args->ref.path.size() > plat_reg::PLAT_REG_MAX_KEY_DEPTH)
        return E_PARAMETER;
    ensure(*view.writable, args->ref.path, nullptr);
    view.changed = true;
    args->disposition = PLAT_REG_CREATED_NEW_KEY;
    return OK;
}

int32_t open_key(PlatHKey key, const std::string& sub_key, uint32_t access, bool create, PlatHKey* result,
                 uint32_t* disposition)
{
    if (result == nullptr)
        return E_PARAMETER;
    KeyRef parent;
    int32_t rc = resolve_handle(key, parent);
    if (rc != OK)
        return rc;
    // The view flags are removed from the stored rights but passed on to extend_path, which needs
    // them to choose the path. Creation starts switched off, so the first pass only looks.
    OpenArgs args{parent, access & ~(PLAT_KEY_WOW64_32KEY | PLAT_KEY_WOW64_64KEY), false, 0};
    rc = extend_path(args.ref, sub_key, access);
    if (rc != OK)
        return rc;
    // An existing key opens without touching the files' lock, so reading
    // works where the registry directory cannot be written.
    rc = plat_reg::with_root(args.ref.root, false, open_in, &args);
    // The right to create is checked on the parent handle and only when the key is missing, so
    // opening an existing key through a create call does not need it. The second pass looks again
    // before it makes anything: if the key has appeared in between, it is reported as opened and
    // not as created.
    if (rc == E_NOT_FOUND && create) {
        if ((parent.access & PLAT_KEY_CREATE_SUB_KEY) == 0)
            return E_ACCESS;
        args.create = true;
        rc = plat_reg::with_root(args.ref.root, true, open_in, &args);
    }
    if (rc != OK)
        return rc;
    *result = new_handle(args.ref, args.access);
    if (disposition != nullptr)
        *disposition = args.disposition;
    return OK;
}

// Runs fn on the key the handle names; 1018 when it is gone.
template <typename Fn>
int32_t on_key(PlatHKey key, uint32_t right, bool for_write, Fn&& fn)
{
    KeyRef ref;
    int32_t rc = resolve_handle(key, ref);
    if (rc != OK)
        return rc;
    // All bits of right must be held, not just one of them.
    if ((ref.access & right) != right)
        return E_ACCESS;
    // with_root takes a plain function and one pointer, so the lambda below cannot capture and
    // gets its context through this record. Its pointers refer to this stack frame and are good
    // only until with_root returns.
    struct Call {
        KeyRef* ref;
        Fn* fn;
    } call{&ref, &fn};
    return plat_reg::with_root(
        ref.root, for_write,
        [](RootView& view, void* data) -> int32_t {
            auto* c = static_cast<Call*>(data);
            // The path is resolved anew in each call. A handle thus outlives the deletion of its
            // key: it answers E_DELETED until it is closed, or until a key with the same path
            // exists again.
            Node* node = find(view.merged, c->ref->path);
            if (node == nullptr)
                return E_DELETED;
            return (*c->fn)(view, *node);
        },
        &call);
}

int32_t delete_key(PlatHKey key, const std::string& sub_key, uint32_t access)
{
    KeyRef ref;
    int32_t rc = resolve_handle(key, ref);
    if (rc == OK)
        rc = extend_path(ref, sub_key, access);
    if (rc != OK)
        return rc;
    // An empty path means the root of a tree, which cannot be deleted.
    if (ref.path.empty())
        return E_ACCESS;
    return plat_reg::with_root(
        ref.root, true,
        [](RootView& view, void* data) -> int32_t {
            auto* r = static_cast<KeyRef*>(data);
            Node* node = find(view.merged, r->path);
            if (node == nullptr)
                return E_NOT_FOUND;
            // Keys with sub keys are refused, so a branch must be deleted from its leaves upwards.
            // Values do not stand in the way and go with the key.
            if (!node->children.empty() || node->fixed || node->read_only)
                return E_ACCESS;
            // The key is removed through its parent: for Software\Foo the parent path is Software
            // and the child Foo. A key seen in the merged tree but absent from the writable one
            // ends in E_NOT_FOUND.
            std::vector<std::string> parent_path(r->path.begin(), r->path.end() - 1);
            Node* parent = find(view.writable, parent_path);
            if (parent == nullptr || !parent->remove_child(r->path.back()))
                return E_NOT_FOUND;
            view.changed = true;
            return OK;
        },
        &ref);
}

int32_t set_value(PlatHKey key, const std::string& name, uint32_t type, const uint8_t* data, uint32_t size,
                  Form form)
{
    if (data == nullptr && size != 0)
        return static_cast<int32_t>(PLAT_ERROR_NOACCESS);
    // Exactly size bytes are taken. Nothing here looks for a terminator or appends one, so a
    // caller who wants it stored has to count it in size.
    std::vector<uint8_t> bytes(data, data + size);
    if (form == Form::Narrow && is_string_type(type))
        bytes = plat_reg::bytes_from_units(
            plat_reg::units_from_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    // The path is needed inside the callback, which gets only the merged node, so the handle is
    // resolved here as well as in on_key.
    KeyRef ref;
    int32_t rc = resolve_handle(key, ref);
    if (rc != OK)
        return rc;
    return on_key(key, PLAT_KEY_SET_VALUE, true, [&](RootView& view, Node& node) -> int32_t {
        if (node.read_only)
            return E_ACCESS;
        // The key may exist in the merged tree without being in the writable one, so its path is
        // made there first. The data is moved out of bytes, which relies on the callback running
        // no more than once.
        ensure(*view.writable, ref.path, nullptr).set_value(name, type, std::move(bytes));
        view.changed = true;
        return OK;
    });
}

int32_t delete_value(PlatHKey key, const std::string& name)
{
    KeyRef ref;
    int32_t rc = resolve_handle(key, ref);
    if (rc != OK)
        return rc;
    return on_key(key, PLAT_KEY_SET_VALUE, true, [&](RootView& view, Node& node) -> int32_t {
        const Value* value = node.value(name);
        if (value == nullptr)
            return E_NOT_FOUND;
        // The merged tree decides whether the value exists and may be removed; the removal itself
        // needs the value in the writable tree, and fails with E_NOT_FOUND when it is not there.
        if (value->fixed || node.read_only)
            return E_ACCESS;
        Node* own = find(view.writable, ref.path);
        if (own == nullptr || !own->remove_value(name))
            return E_NOT_FOUND;
        view.changed = true;
        return OK;
    });
}

int32_t query_value(PlatHKey key, const std::string& name, uint32_t* type, uint8_t* data, uint32_t* data_size,
                    Form form)
{
    return on_key(key, PLAT_KEY_QUERY_VALUE, false, [&](RootView&, Node& node) -> int32_t {
        const Value* value = node.value(name);
        // The data is copied to the caller inside the callback, because value points into the
        // tree.
        return value != nullptr ? give_data(*value, form, type, data, data_size) : E_NOT_FOUND;
    });
}

template <typename Char>
int32_t enum_key(PlatHKey key, uint32_t index, Char* name, uint32_t* name_size, Char* key_class,
                 uint32_t* class_size, PlatFileTime* last_write)
{
    return on_key(key, PLAT_KEY_ENUMERATE_SUB_KEYS, false, [&](RootView& view, Node& node) -> int32_t {
        // The index counts from 0 in the children as they are at this call, since no position is
        // kept between calls. Callers raise it until E_NO_MORE comes back.
        if (index >= node.children.size())
            return E_NO_MORE;
        // A name buffer that is too short returns before the class and the time are written.
        const int32_t rc = give_name(node.children[index]->name, name, name_size);
        if (rc != OK)
            return rc;
        // Keys have no class here: the caller gets an empty text, if there is room for its
        // terminator, and the length 0.
        if (key_class != nullptr && class_size != nullptr && *class_size > 0)
            key_class[0] = 0;
        if (class_size != nullptr)
            *class_size = 0;
        if (last_write != nullptr)
            *last_write = view.last_write;
        return OK;
    });
}

template <typename Char>
int32_t enum_value(PlatHKey key, uint32_t index, Char* name, uint32_t* name_size, uint32_t* type, uint8_t* data,
                   uint32_t* data_size)
{
    const Form form = sizeof(Char) == 1 ? Form::Narrow : Form::Wide;
    return on_key(key, PLAT_KEY_QUERY_VALUE, false, [&](RootView&, Node& node) -> int32_t {
        if (index >= node.values.size())
            return E_NO_MORE;
        const Value& value = node.values[index];
        const int32_t rc = give_name(value.name, name, name_size);
        // The name is already delivered when the data turns out not to fit, and *name_size then
        // holds its length without the terminator. A caller who repeats the call must set it back
        // first: 3 left over from "abc" would be too small for the same name.
        return rc != OK ? rc : give_data(value, form, type, data, data_size);
    });
}

template <typename Char>
int32_t query_info(PlatHKey key, Char* key_class, uint32_t* class_size, uint32_t* sub_keys,
                   uint32_t* max_sub_key_length, uint32_t* max_class_length, uint32_t* values,
                   uint32_t* max_value_name_length, uint32_t* max_value_length, uint32_t* security_descriptor_size,
                   PlatFileTime* last_write)
{
    const Form form = sizeof(Char) == 1 ? Form::Narrow : Form::Wide;
    if (key_class != nullptr && class_size == nullptr)
        return E_PARAMETER;
    return on_key(key, PLAT_KEY_QUERY_VALUE, false, [&](RootView& view, Node& node) -> int32_t {
        uint32_t longest_key = 0, longest_name = 0, longest_data = 0;
        // The lengths are measured in the units of the caller's form and without terminators, so a
        // name buffer needs one unit more than the longest name. The data size is taken after
        // conversion and matches what give_data reports.
        for (const auto& child : node.children)
            longest_key = std::max(longest_key, name_units(child->name, form));
        for (const Value& value : node.values) {
            longest_name = std::max(longest_name, name_units(value.name, form));
            longest_data = std::max(longest_data, static_cast<uint32_t>(data_out(value, form).size()));
        }
        if (key_class != nullptr && *class_size > 0)
            key_class[0] = 0;
        if (class_size != nullptr)
            *class_size = 0;
        const auto put = [](uint32_t* out, uint32_t value) {
            if (out != nullptr)
                *out = value;
        };
        put(sub_keys, static_cast<uint32_t>(node.children.size()));
        put(max_sub_key_length, longest_key);
        put(max_class_length, 0);
        put(values, static_cast<uint32_t>(node.values.size()));
        put(max_value_name_length, longest_name);
        put(max_value_length, longest_data);
        put(security_descriptor_size, 0);
        if (last_write != nullptr)
            *last_write = view.last_write;
        return OK;
    });
}

int32_t connect(bool local, PlatHKey key, PlatHKey* result)
{
    if (result == nullptr)
        return E_PARAMETER;
    // Only the local machine can be reached; a machine name that is not empty is refused, whatever
    // it says.
    if (!local)
        return static_cast<int32_t>(PLAT_ERROR_BAD_NETPATH);
    // The predefined key itself is handed back and no record is made, so closing the result does
    // nothing. The classes root is not accepted here.
    if (key != PLAT_HKEY_CURRENT_USER && key != PLAT_HKEY_LOCAL_MACHINE)
        return E_HANDLE;
    *result = key;
    return OK;
}

// Converts a name argument or answers the conversion failure.
#define REG_NAME(text, out)                             \
    std::string out;                                    \
    if (!name_text(text, out))                          \
        return static_cast<int32_t>(PLAT_ERROR_NO_UNICODE_TRANSLATION)

}  // namespace

int32_t plat_reg_connect_registry_a(const char* machine, PlatHKey key, PlatHKey* result)
{
    return connect(machine == nullptr || machine[0] == 0, key, result);
}

int32_t plat_reg_connect_registry_w(const char16_t* machine, PlatHKey key, PlatHKey* result)
{
    return connect(machine == nullptr || machine[0] == 0, key, result);
}

int32_t plat_reg_open_key_ex_a(PlatHKey key, const char* sub_key, uint32_t, uint32_t access, PlatHKey* result)
{
    // REG_NAME declares the variable name in this scope and returns from the function when the
    // text does not convert, so it has to stand as a statement of its own in a function that
    // returns an error code.
    REG_NAME(sub_key, name);
    return open_key(key, name, access, false, result, nullptr);
}

int32_t plat_reg_open_key_ex_w(PlatHKey key, const char16_t* sub_key, uint32_t, uint32_t access, PlatHKey* result)
{
    REG_NAME(sub_key, name);
    return open_key(key, name, access, false, result, nullptr);
}

int32_t plat_reg_open_key_a(PlatHKey key, const char* sub_key, PlatHKey* result)
{
    // Full rights include writing, so a read-only key is refused with E_ACCESS here. Such keys are
    // opened with the Ex form and reading rights only.
    return plat_reg_open_key_ex_a(key, sub_key, 0, PLAT_KEY_ALL_ACCESS, result);
}

int32_t plat_reg_open_key_w(PlatHKey key, const char16_t* sub_key, PlatHKey* result)
{
    return plat_reg_open_key_ex_w(key, sub_key, 0, PLAT_KEY_ALL_ACCESS, result);
}

int32_t plat_reg_create_key_ex_a(PlatHKey key, const char* sub_key, uint32_t, char*, uint32_t, uint32_t access,
                                 PlatSecurityAttributes*, PlatHKey* result, uint32_t* disposition)
{
    // A null sub key is an error here, though opening accepts it as the key itself. An empty text
    // is still allowed and opens the key of the handle. The unnamed parameters are ignored.
    if (sub_key == nullptr)
        return E_PARAMETER;
    REG_NAME(sub_key, name);
    return open_key(key, name, access, true, result, disposition);
}

int32_t plat_reg_create_key_ex_w(PlatHKey key, const char16_t* sub_key, uint32_t, char16_t*, uint32_t,
                                 uint32_t access, PlatSecurityAttributes*, PlatHKey* result, uint32_t* disposition)
{
    if (sub_key == nullptr)
        return E_PARAMETER;
    REG_NAME(sub_key, name);
    return open_key(key, name, access, true, result, disposition);
}

int32_t plat_reg_close_key(PlatHKey key)
{
    // The predefined keys are not in the table and would otherwise be answered with E_HANDLE.
    if (key == PLAT_HKEY_CURRENT_USER || key == PLAT_HKEY_LOCAL_MACHINE || key == PLAT_HKEY_CLASSES_ROOT)
        return OK;
    {
        std::lock_guard<std::mutex> guard(s_handles_lock);
        // The erase decides who frees the record: of two threads closing the same handle at once,
        // only one finds it. After that no new call can reach the record, so it is deleted outside
        // the lock.
        if (s_handles.erase(key) == 0)
            return E_HANDLE;
    }
    delete key;
    return OK;
}

int32_t plat_reg_delete_key_a(PlatHKey key, const char* sub_key)
{
    // An access of 0 carries no view flag, so the path is taken as written.
    return plat_reg_delete_key_ex_a(key, sub_key, 0, 0);
}

int32_t plat_reg_delete_key_w(PlatHKey key, const char16_t* sub_key)
{
    return plat_reg_delete_key_ex_w(key, sub_key, 0, 0);
}

int32_t plat_reg_delete_key_ex_a(PlatHKey key, const char* sub_key, uint32_t access, uint32_t)
{
    // Without this check a null sub key would turn into the empty name and the call would aim at
    // the key of the handle itself.
    if (sub_key == nullptr)
        return E_PARAMETER;
    REG_NAME(sub_key, name);
    return delete_key(key, name, access);
}

int32_t plat_reg_delete_key_ex_w(PlatHKey key, const char16_t* sub_key, uint32_t access, uint32_t)
{
    if (sub_key == nullptr)
        return E_PARAMETER;
    REG_NAME(sub_key, name);
    return delete_key(key, name, access);
}

int32_t plat_reg_delete_value_a(PlatHKey key, const char* value_name)
{
    // A null or empty name removes the unnamed value of the key.
    REG_NAME(value_name, name);
    return delete_value(key, name);
}

int32_t plat_reg_delete_value_w(PlatHKey key, const char16_t* value_name)
{
    REG_NAME(value_name, name);
    return delete_value(key, name);
}

int32_t plat_reg_enum_key_ex_a(PlatHKey key, uint32_t index, char* name, uint32_t* name_size, uint32_t*,
                               char* key_class, uint32_t* class_size, PlatFileTime* last_write)
{
    // The type of name selects the form, so this call counts in UTF-8 bytes and its wide
    // counterpart in UTF-16 units.
    return enum_key(key, index, name, name_size, key_class, class_size, last_write);
}

int32_t plat_reg_enum_key_ex_w(PlatHKey key, uint32_t index, char16_t* name, uint32_t* name_size, uint32_t*,
                               char16_t* key_class, uint32_t* class_size, PlatFileTime* last_write)
{
    return enum_key(key, index, name, name_size, key_class, class_size, last_write);
}

int32_t plat_reg_enum_value_a(PlatHKey key, uint32_t index, char* name, uint32_t* name_size, uint32_t*,
                              uint32_t* type, uint8_t* data, uint32_t* data_size)
{
    return enum_value(key, index, name, name_size, type, data, data_size);
}

int32_t plat_reg_enum_value_w(PlatHKey key, uint32_t index, char16_t* name, uint32_t* name_size, uint32_t*,
                              uint32_t* type, uint8_t* data, uint32_t* data_size)
{
    return enum_value(key, index, name, name_size, type, data, data_size);
}

int32_t plat_reg_query_info_key_a(PlatHKey key, char* key_class, uint32_t* class_size, uint32_t*,
                                  uint32_t* sub_keys, uint32_t* max_sub_key_length, uint32_t* max_class_length,
                                  uint32_t* values, uint32_t* max_value_name_length, uint32_t* max_value_length,
                                  uint32_t* security_descriptor_size, PlatFileTime* last_write)
{
    return query_info(key, key_class, class_size, sub_keys, max_sub_key_length, max_class_length, values,
                      max_value_name_length, max_value_length, security_descriptor_size, last_write);
}

int32_t plat_reg_query_info_key_w(PlatHKey key, char16_t* key_class, uint32_t* class_size, uint32_t*,
                                  uint32_t* sub_keys, uint32_t* max_sub_key_length, uint32_t* max_class_length,
                                  uint32_t* values, uint32_t* max_value_name_length, uint32_t* max_value_length,
                                  uint32_t* security_descriptor_size, PlatFileTime* last_write)
{
    return query_info(key, key_class, class_size, sub_keys, max_sub_key_length, max_class_length, values,
                      max_value_name_length, max_value_length, security_descriptor_size, last_write);
}

int32_t plat_reg_query_value_ex_a(PlatHKey key, const char* value_name, uint32_t*, uint32_t* type, uint8_t* data,
                                  uint32_t* data_size)
{
    REG_NAME(value_name, name);
    // The form is passed explicitly, because the name is already UTF-8 in both variants and only
    // the data still differs.
    return query_value(key, name, type, data, data_size, Form::Narrow);
}

int32_t plat_reg_query_value_ex_w(PlatHKey key, const char16_t* value_name, uint32_t*, uint32_t* type,
                                  uint8_t* data, uint32_t* data_size)
{
    REG_NAME(value_name, name);
    return query_value(key, name, type, data, data_size, Form::Wide);
}

int32_t plat_reg_set_value_ex_a(PlatHKey key, const char* value_name, uint32_t, uint32_t type, const uint8_t* data,
                                uint32_t size)
{
    REG_NAME(value_name, name);
    // String data is expected as UTF-8 and converted before it is stored, so a wide query of the
    // same value sees UTF-16.
    return set_value(key, name, type, data, size, Form::Narrow);
}

int32_t plat_reg_set_value_ex_w(PlatHKey key, const char16_t* value_name, uint32_t, uint32_t type,
                                const uint8_t* data, uint32_t size)
{
    REG_NAME(value_name, name);
    return set_value(key, name, type, data, size, Form::Wide);
}
