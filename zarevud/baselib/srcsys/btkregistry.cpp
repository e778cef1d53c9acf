// This module implements registry access: the registry and key objects with
// their name checks, and the system node over the call table's registry
// entries (texts in the process's multibyte encoding).

#include "zarevud/baselib/srcsys/btkregistry.h"

#include "platform/plat_lasterror.h"
#include "zarevud/rtlcore/btk_alloc.h"

#include <cstring>

namespace {

constexpr int32_t STATUS_NOT_FOUND = 2;
constexpr int32_t STATUS_MORE_DATA = 234;
// A value that keeps changing between the size query and the read is given
// up on after this many rounds rather than chased for ever.
constexpr int s_query_rounds = 16;

// Types outside these three collapse into BTK_REG_TYPE_OTHER, so the system's exact type is not
// kept for the reader.
int32_t toolkit_type(uint32_t system_type)
{
    switch (system_type) {
    case PLAT_REG_SZ:
        return BTK_REG_TYPE_STRING;
    case PLAT_REG_DWORD:
        return BTK_REG_TYPE_DWORD;
    case PLAT_REG_BINARY:
        return BTK_REG_TYPE_BINARY;
    default:
        return BTK_REG_TYPE_OTHER;
    }
}

// The reverse mapping. A number that is none of the three toolkit types passes through unchanged,
// as a system type code.
uint32_t system_type(int32_t type)
{
    switch (type) {
    case BTK_REG_TYPE_STRING:
        return PLAT_REG_SZ;
    case BTK_REG_TYPE_DWORD:
        return PLAT_REG_DWORD;
    case BTK_REG_TYPE_BINARY:
        return PLAT_REG_BINARY;
    default:
        return static_cast<uint32_t>(type);
    }
}

bool holds_line_break(const char* text)
{
    return text != nullptr && std::strpbrk(text, "\n\r") != nullptr;
}

}  // namespace

// ---- values -------------------------------------------------------------------

btkRegistryData::btkRegistryData(int32_t value_type, int32_t value_size, const uint8_t* bytes)
    : type(value_type), size(value_size), data(nullptr)
{
    // A size of zero or less allocates nothing and leaves data null. When the allocation fails,
    // size drops to 0 so that it does not promise bytes behind a null pointer.
    if (value_size > 0) {
        data = static_cast<uint8_t*>(btk_malloc(static_cast<size_t>(value_size)));
        if (data != nullptr && bytes != nullptr)
            std::memcpy(data, bytes, static_cast<size_t>(value_size));
        else if (data == nullptr)
            size = 0;
    }
}

btkRegistryData::~btkRegistryData()
{
    btk_free(data);
}

btkRegistryDataMap::~btkRegistryDataMap()
{
    // The map holds plain pointers but owns the records, so whoever deletes a map from ListValues
    // frees its values with it.
    for (int32_t i = 0; i < Count(); ++i)
        delete ValueAt(i);
}

// ---- system node ----------------------------------------------------------------

btkRegistryMSNode::~btkRegistryMSNode()
{
    // The handle is null here only after a successful Close or when none was given, so a key is
    // not closed twice.
    if (m_handle != nullptr)
        btk_RegCloseKey(m_handle);
}

// Turns a system status into the toolkit's error for the methods of this node. The raw status is
// kept on every call, but success does not clear an earlier error, so GetError says something
// about a call only after that call failed.
bool btkRegistryMSNode::check(int32_t status, int32_t not_found_error)
{
    m_status = status;
    if (status == 0)
        return true;
    SetError(status == STATUS_NOT_FOUND ? not_found_error : BTK_REG_SYSTEM_FAILURE);
    return false;
}

btkRegistryNode* btkRegistryMSNode::OpenSubNode(const char* name, bool read_only)
{
    btk_hkey key = nullptr;
    const uint32_t access = read_only ? PLAT_KEY_READ : PLAT_KEY_ALL_ACCESS;
    if (!check(btk_RegOpenKeyExA(m_handle, name, 0, access, &key), BTK_REG_KEY_NOT_FOUND))
        return nullptr;
    // The new node takes over the key, and its destructor closes it.
    return new btkRegistryMSNode(key);
}

btkRegistryNode* btkRegistryMSNode::CreateSubNode(const char* name)
{
    btk_hkey key = nullptr;
    char key_class[] = "<UNKNOWN>";
    // The system call also opens a key that is already there, so creating an existing key
    // succeeds.
    if (!check(btk_RegCreateKeyExA(m_handle, name, 0, key_class, 0, PLAT_KEY_ALL_ACCESS, nullptr, &key, nullptr)))
        return nullptr;
    return new btkRegistryMSNode(key);
}

bool btkRegistryMSNode::DeleteSubKey(const char* name)
{
    return check(btk_RegDeleteKeyA(m_handle, name));
}

bool btkRegistryMSNode::Close()
{
    // On failure the handle is kept, so the destructor tries to close it once more.
    if (!check(btk_RegCloseKey(m_handle)))
        return false;
    m_handle = nullptr;
    return true;
}

bool btkRegistryMSNode::SetValue(const char* name, const void* data, int32_t size, int32_t type)
{
    // The size is cast to unsigned below, where -1 would become 4294967295 bytes. It is refused
    // here with the status the system would use for a bad argument.
    if (size < 0) {
        m_status = static_cast<int32_t>(PLAT_ERROR_INVALID_PARAMETER);
        SetError(BTK_REG_SYSTEM_FAILURE);
        return false;
    }
    return check(btk_RegSetValueExA(m_handle, name, 0, system_type(type), static_cast<const uint8_t*>(data),
                                    static_cast<uint32_t>(size)));
}

bool btkRegistryMSNode::QueryValueInfo(const char* name, int32_t* size, int32_t* type)
{
    uint32_t system = 0;
    uint32_t bytes = 0;
    // A null data pointer asks for type and size only. The "more data" status still delivers the
    // size, so it counts as success here.
    const int32_t status = btk_RegQueryValueExA(m_handle, name, nullptr, &system, nullptr, &bytes);
    if (!check(status == STATUS_MORE_DATA ? 0 : status, BTK_REG_VALUE_NOT_FOUND))
        return false;
    *size = static_cast<int32_t>(bytes);
    *type = toolkit_type(system);
    return true;
}

bool btkRegistryMSNode::QueryValue(const char* name, uint8_t** data, int32_t* size, int32_t* type)
{
    // The size query and the read are two separate calls, and the value may change between them.
    // Each round therefore starts again from a fresh size and a fresh buffer.
    for (int round = 0; round < s_query_rounds; ++round) {
        int32_t announced = 0;
        int32_t mapped = 0;
        if (!QueryValueInfo(name, &announced, &mapped))
            return false;
        // One zero byte past the value, so that text without its own
        // terminator still ends inside the buffer.
        auto* buffer = static_cast<uint8_t*>(btk_malloc(static_cast<size_t>(announced) + 1));
        if (buffer == nullptr) {
            m_status = static_cast<int32_t>(PLAT_ERROR_NOT_ENOUGH_MEMORY);
            SetError(BTK_REG_SYSTEM_FAILURE);
            return false;
        }
        uint32_t read = static_cast<uint32_t>(announced);
        const int32_t status = btk_RegQueryValueExA(m_handle, name, nullptr, nullptr, buffer, &read);
        // A shorter value is retried as well: with 10 bytes announced and 6 read, the size handed
        // out would be wrong.
        if (status == STATUS_MORE_DATA || (status == 0 && read != static_cast<uint32_t>(announced))) {
            btk_free(buffer);  // changed in between: ask again
            continue;
        }
        if (!check(status)) {
            btk_free(buffer);
            return false;
        }
        // The index is inside the buffer because one byte more than announced was allocated. From
        // here the buffer belongs to the caller, who releases it with btk_free, as GetString does.
        buffer[announced] = 0;
        *data = buffer;
        *size = announced;
        *type = mapped;
        return true;
    }
    // All rounds found the value changed. The status is set by hand because no single call stands
    // for this failure.
    m_status = STATUS_MORE_DATA;
    SetError(BTK_REG_SYSTEM_FAILURE);
    return false;
}

bool btkRegistryMSNode::DeleteValue(const char* name)
{
    return check(btk_RegDeleteValueA(m_handle, name), BTK_REG_VALUE_NOT_FOUND);
}

bool btkRegistryMSNode::CountSubKeys(int32_t* count)
{
    uint32_t keys = 0;
    // The call has one output for each property of the key; only the sub-key count is asked for.
    // The caller's count is written only on success.
    if (!check(btk_RegQueryInfoKeyA(m_handle, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr)))
        return false;
    *count = static_cast<int32_t>(keys);
    return true;
}

bool btkRegistryMSNode::CountValues(int32_t* count)
{
    uint32_t values = 0;
    if (!check(btk_RegQueryInfoKeyA(m_handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                    nullptr, nullptr, nullptr, nullptr)))
        return false;
    *count = static_cast<int32_t>(values);
    return true;
}

btkRegistryNodeMap* btkRegistryMSNode::ListSubKeys()
{
    // Made before the query because the caller receives a map in every case and has to delete it.
    // After a failed query it is empty, and only the node's error tells this from a key without
    // sub-keys.
    auto* map = new btkRegistryNodeMap();
    uint32_t count = 0;
    uint32_t longest = 0;
    if (!check(btk_RegQueryInfoKeyA(m_handle, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr)))
        return map;
    // The longest length leaves out the terminator: for 5 characters, 6 bytes are needed.
    auto* name = static_cast<char*>(btk_malloc(size_t(longest) + 1));
    if (name == nullptr)
        return map;
    for (uint32_t i = 0; i < count; ++i) {
        // Set anew for each entry because the call overwrites it with the length of the name it
        // returned; otherwise a short name would shrink the room for the next one.
        uint32_t size = longest + 1;
        // Only names are collected: the mapped node stays null, and an entry that cannot be read
        // is skipped.
        if (btk_RegEnumKeyExA(m_handle, i, name, &size, nullptr, nullptr, nullptr, nullptr) == 0)
            map->Set(btkString(name), nullptr);
    }
    btk_free(name);
    return map;
}

btkRegistryDataMap* btkRegistryMSNode::ListValues()
{
    auto* map = new btkRegistryDataMap();
    uint32_t count = 0;
    uint32_t longest_name = 0;
    uint32_t longest_data = 0;
    if (!check(btk_RegQueryInfoKeyA(m_handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                    &longest_name, &longest_data, nullptr, nullptr)))
        return map;
    auto* name = static_cast<char*>(btk_malloc(size_t(longest_name) + 1));
    // The extra byte keeps the request above zero when no value holds any data.
    auto* data = static_cast<uint8_t*>(btk_malloc(size_t(longest_data) + 1));
    // The loop condition also tests both buffers, so a failed allocation gives an empty map and
    // still reaches the two frees below.
    for (uint32_t i = 0; name != nullptr && data != nullptr && i < count; ++i) {
        uint32_t name_size = longest_name + 1;
        uint32_t data_size = longest_data;
        uint32_t type = 0;
        if (btk_RegEnumValueA(m_handle, i, name, &name_size, nullptr, &type, data, &data_size) != 0)
            continue;
        const btkString key(name);
        // A record already stored under this name is freed before it is replaced. The map holds a
        // dead pointer until the Set that follows, so nothing may come between the two.
        if (btkRegistryData** existing = map->Find(key))
            delete *existing;
        // The record copies the bytes, which lets the same data buffer serve the next value.
        map->Set(key, new btkRegistryData(toolkit_type(type), static_cast<int32_t>(data_size), data));
    }
    btk_free(name);
    btk_free(data);
    return map;
}

// ---- keys -----------------------------------------------------------------------

btkRegistryKey::~btkRegistryKey()
{
    unbind();
}

// Releases the old node first, so a key object can be opened again without losing the node it
// held.
void btkRegistryKey::bind(btkRegistry* registry, btkRegistryNode* node, bool owns)
{
    unbind();
    m_registry = registry;
    m_node = node;
    m_owns_node = owns;
}

void btkRegistryKey::unbind()
{
    // Only an owned node is deleted. The root key is bound without ownership, and the registry
    // deletes its node in OpenRoot and CloseRoot.
    if (m_owns_node)
        delete m_node;
    m_node = nullptr;
    m_owns_node = false;
}

bool btkRegistryKey::IsValidKeyName(const char* name)
{
    if (name == nullptr)
        return true;
    // A backslash is refused only at the start: "a\b" names a nested key, while "\a" and "a/b" are
    // invalid. A null name passes above because open_or_create turns it into an empty one.
    return name[0] != '\\' && std::strpbrk(name, "/:*?[]\n\r") == nullptr;
}

bool btkRegistryKey::IsValidValueName(const char* name)
{
    return !holds_line_break(name);
}

bool btkRegistryKey::IsValidValueData(const char* data)
{
    return !holds_line_break(data);
}

bool btkRegistryKey::open_or_create(btkRegistryKey& parent, const char* name, bool create)
{
    if (!IsValidKeyName(name)) {
        SetError(BTK_REG_BAD_KEY_NAME);
        return false;
    }
    btkRegistryNode* from = parent.m_node;
    btkRegistry* registry = parent.m_registry;
    // A parent that was not opened, or a root after CloseRoot, has no node to start from.
    if (from == nullptr || registry == nullptr) {
        SetError(BTK_REG_SYSTEM_FAILURE);
        return false;
    }
    const char* text = name != nullptr ? name : "";
    // The registry's access mode matters only for opening; it decides between read and full
    // access.
    btkRegistryNode* node = create ? from->CreateSubNode(text)
                                   : from->OpenSubNode(text, registry->m_access_mode == BTK_REG_READ_ONLY);
    if (node == nullptr) {
        // The node that refused holds the reason, so its error is copied to this key, where the
        // caller looks for it.
        SetError(from->GetError());
        return false;
    }
    // Binding comes last because it may delete this key's old node. When a key is its own parent,
    // that node is the one just used as the starting point.
    bind(registry, node, node->OwnsHandle());
    // CloseRoot answers false while this count is not zero.
    ++registry->m_opened_keys;
    return true;
}

bool btkRegistryKey::Open(btkRegistryKey& parent, const char* name)
{
    return open_or_create(parent, name, false);
}

bool btkRegistryKey::Create(btkRegistryKey& parent, const char* name)
{
    return open_or_create(parent, name, true);
}

bool btkRegistryKey::GetString(const char* name, btkString& out)
{
    if (!IsValidValueName(name)) {
        SetError(BTK_REG_BAD_VALUE_NAME);
        return false;
    }
    if (m_node == nullptr) {
        SetError(BTK_REG_SYSTEM_FAILURE);
        return false;
    }
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t type = 0;
    // On success the buffer belongs to this method, so it must be freed on the wrong-type path as
    // well as after the text is taken.
    if (!m_node->QueryValue(name, &data, &size, &type)) {
        SetError(m_node->GetError());
        return false;
    }
    if (type != BTK_REG_TYPE_STRING) {
        btk_free(data);
        SetError(BTK_REG_NOT_A_STRING);
        return false;
    }
    // The node ends the buffer with a zero byte past the value, so the text
    // stops within the stored size even when the value lacks a terminator.
    out.AssignText(reinterpret_cast<const char*>(data));
    btk_free(data);
    return true;
}

bool btkRegistryKey::SetString(const char* name, const btkString& value)
{
    if (!IsValidValueName(name)) {
        SetError(BTK_REG_BAD_VALUE_NAME);
        return false;
    }
    if (!IsValidValueData(value.Text())) {
        SetError(BTK_REG_BAD_VALUE_DATA);
        return false;
    }
    if (m_node == nullptr) {
        SetError(BTK_REG_SYSTEM_FAILURE);
        return false;
    }
    // A null text is passed as an empty one. The terminator is stored with the value, so "abc" is
    // written as 4 bytes.
    const char* text = value.Text() != nullptr ? value.Text() : "";
    if (!m_node->SetValue(name, text, value.Length() + 1, BTK_REG_TYPE_STRING)) {
        SetError(m_node->GetError());
        return false;
    }
    return true;
}

// ---- registries -----------------------------------------------------------------

bool btkRegistry::OpenRoot(btk_hkey root, int32_t access_mode)
{
    m_access_mode = access_mode;
    // Counting starts afresh, so keys opened under an earlier root no longer make CloseRoot fail.
    m_opened_keys = 0;
    delete m_root.m_node;  // a root opened before belongs to the registry
    m_root.m_node = nullptr;
    // Bound as not owned because the registry deletes this node itself; with ownership as well, it
    // would be deleted twice.
    m_root.bind(this, new btkRegistryMSNode(root), false);
    return true;
}

bool btkRegistry::OpenRootDefault(int32_t access_mode)
{
    return OpenRoot(PLAT_HKEY_CURRENT_USER, access_mode);
}

bool btkRegistry::CloseRoot()
{
    // The root goes away whether or not keys are still open; the false answer only reports them.
    // Clearing the node and the registry makes later opens from this root fail in open_or_create.
    delete m_root.m_node;
    m_root.m_node = nullptr;
    m_root.m_registry = nullptr;
    if (m_opened_keys != 0) {
        SetError(BTK_REG_KEYS_STILL_OPENED);
        return false;
    }
    return true;
}

btkUserRegistry::~btkUserRegistry()
{
    // A node that is still set means the root was not closed by hand. The class is named in the
    // call so that this version runs during destruction, and its result is dropped because a
    // destructor cannot report it.
    if (RootKey().Node() != nullptr)
        btkUserRegistry::CloseRoot();
}

bool btkUserRegistry::CloseRoot()
{
    return btkRegistry::CloseRoot();
}
