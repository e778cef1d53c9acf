// Registry access of the base toolkit: a registry object opens one
// predefined root and owns its root key; keys open or create sub-keys by
// name and read and write string values through a node, the back-end
// interface whose system implementation (btkRegistryMSNode) reaches the
// registry through the runtime call table. Failures answer false and leave a
// registry error number (below) in the object called. Nothing locks: a
// registry and its keys belong to one thread at a time.
#pragma once

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/btkobject.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstdint>

// Error numbers of the registry classes (numbers of their own, not the
// base toolkit's error codes).
constexpr int32_t BTK_REG_KEYS_STILL_OPENED = 3;
constexpr int32_t BTK_REG_BAD_VALUE_NAME = 448;
constexpr int32_t BTK_REG_BAD_KEY_NAME = 450;
constexpr int32_t BTK_REG_BAD_VALUE_DATA = 451;
constexpr int32_t BTK_REG_KEY_NOT_FOUND = 452;
constexpr int32_t BTK_REG_VALUE_NOT_FOUND = 453;
constexpr int32_t BTK_REG_NOT_A_STRING = 458;
constexpr int32_t BTK_REG_SYSTEM_FAILURE = 460;

// Value types of the toolkit: system string, 32-bit number and binary
// values map to 0, 1 and 2, every other system type reads as 3; written
// types other than 0, 1 and 2 go to the system unchanged.
constexpr int32_t BTK_REG_TYPE_STRING = 0;
constexpr int32_t BTK_REG_TYPE_DWORD = 1;
constexpr int32_t BTK_REG_TYPE_BINARY = 2;
constexpr int32_t BTK_REG_TYPE_OTHER = 3;

// Access modes of a registry.
constexpr int32_t BTK_REG_READ_WRITE = 0;
constexpr int32_t BTK_REG_READ_ONLY = 1;

// One value: its toolkit type, its size and an owned copy of its bytes.
struct btkRegistryData {
    btkRegistryData(int32_t type, int32_t size, const uint8_t* bytes);
    ~btkRegistryData();
    btkRegistryData(const btkRegistryData&) = delete;
    btkRegistryData& operator=(const btkRegistryData&) = delete;

    int32_t type;
    int32_t size;
    uint8_t* data;  // btk_malloc'ed; null when empty or out of memory
};

class btkRegistryNode;

// Value name to value; the map owns the records and deletes them.
class btkRegistryDataMap : public btkStringMap<btkRegistryData*> {
public:
    btkRegistryDataMap() = default;
    btkRegistryDataMap(const btkRegistryDataMap&) = delete;
    btkRegistryDataMap& operator=(const btkRegistryDataMap&) = delete;
    ~btkRegistryDataMap();
};

// Sub-key name to node; the system back end lists names only (null nodes).
using btkRegistryNodeMap = btkStringMap<btkRegistryNode*>;

// The back-end interface. Operations answer false (or null) on failure and
// leave the node's error number (452, 453 or 460).
class btkRegistryNode : public btkObject {
public:
    virtual btkRegistryNode* OpenSubNode(const char* name, bool read_only) = 0;  // new node, caller owns
    virtual btkRegistryNode* CreateSubNode(const char* name) = 0;               // new node, caller owns
    virtual bool DeleteSubKey(const char* name) = 0;
    virtual bool Close() = 0;
    virtual bool SetValue(const char* name, const void* data, int32_t size, int32_t type) = 0;
    // A new buffer (btk_free) of *size bytes followed by one zero byte.
    virtual bool QueryValue(const char* name, uint8_t** data, int32_t* size, int32_t* type) = 0;
    virtual bool QueryValueInfo(const char* name, int32_t* size, int32_t* type) = 0;
    virtual bool DeleteValue(const char* name) = 0;
    virtual bool CountSubKeys(int32_t* count) = 0;
    virtual bool CountValues(int32_t* count) = 0;
    virtual btkRegistryNodeMap* ListSubKeys() = 0;  // new map, caller owns
    virtual btkRegistryDataMap* ListValues() = 0;   // new map, caller owns
    virtual int32_t GetLastStatus() const = 0;
    virtual bool OwnsHandle() const = 0;
};

// The system back end over one open key handle; closes it when destroyed.
class btkRegistryMSNode : public btkRegistryNode {
public:
    explicit btkRegistryMSNode(btk_hkey handle) : m_handle(handle) {}
    ~btkRegistryMSNode() override;
    btkRegistryMSNode(const btkRegistryMSNode&) = delete;
    btkRegistryMSNode& operator=(const btkRegistryMSNode&) = delete;

    btkRegistryNode* OpenSubNode(const char* name, bool read_only) override;
    btkRegistryNode* CreateSubNode(const char* name) override;
    bool DeleteSubKey(const char* name) override;
    bool Close() override;
    bool SetValue(const char* name, const void* data, int32_t size, int32_t type) override;
    bool QueryValue(const char* name, uint8_t** data, int32_t* size, int32_t* type) override;
    bool QueryValueInfo(const char* name, int32_t* size, int32_t* type) override;
    bool DeleteValue(const char* name) override;
    bool CountSubKeys(int32_t* count) override;
    bool CountValues(int32_t* count) override;
    btkRegistryNodeMap* ListSubKeys() override;
    btkRegistryDataMap* ListValues() override;
    int32_t GetLastStatus() const override { return m_status; }
    bool OwnsHandle() const override { return true; }

private:
    // Keeps status; answers true for 0, else records not_found_error for
    // status 2 and 460 for the rest.
    bool check(int32_t status, int32_t not_found_error = BTK_REG_SYSTEM_FAILURE);

    btk_hkey m_handle;
    int32_t m_status = 0;  // the last native status
};

class btkRegistry;

// A key: a node bound through a registry.
class btkRegistryKey : public btkObject {
public:
    btkRegistryKey() = default;
    ~btkRegistryKey() override;
    btkRegistryKey(const btkRegistryKey&) = delete;
    btkRegistryKey& operator=(const btkRegistryKey&) = delete;

    // Opens the existing sub-key name of parent (452 when missing).
    bool Open(btkRegistryKey& parent, const char* name);
    // Opens the sub-key, creating it and every missing level of a nested name.
    bool Create(btkRegistryKey& parent, const char* name);
    // A string value's text (458 for another type).
    bool GetString(const char* name, btkString& out);
    // Writes a string value with its terminator.
    bool SetString(const char* name, const btkString& value);

    // No character of "/:*?[]\n\r" and no leading backslash; "" is valid.
    static bool IsValidKeyName(const char* name);
    // No newline or carriage return.
    static bool IsValidValueName(const char* name);
    static bool IsValidValueData(const char* data);

    btkRegistryNode* Node() const { return m_node; }
    btkRegistry* Registry() const { return m_registry; }

private:
    friend class btkRegistry;
    bool open_or_create(btkRegistryKey& parent, const char* name, bool create);
    void bind(btkRegistry* registry, btkRegistryNode* node, bool owns);
    void unbind();

    btkRegistry* m_registry = nullptr;
    btkRegistryNode* m_node = nullptr;
    bool m_owns_node = false;
};

// A registry over one predefined root.
class btkRegistry : public btkObject {
public:
    btkRegistry() = default;
    btkRegistry(const btkRegistry&) = delete;
    btkRegistry& operator=(const btkRegistry&) = delete;

    // Binds the root key to a node over root (not owned by the key).
    bool OpenRoot(btk_hkey root, int32_t access_mode);
    // OpenRoot of the current user's root.
    bool OpenRootDefault(int32_t access_mode);
    // Deletes the root node and unbinds the root key; false with error 3
    // when any key was ever opened through this registry.
    virtual bool CloseRoot() = 0;

    btkRegistryKey& RootKey() { return m_root; }
    int32_t AccessMode() const { return m_access_mode; }
    int32_t OpenedKeys() const { return m_opened_keys; }

private:
    friend class btkRegistryKey;

    int32_t m_access_mode = BTK_REG_READ_WRITE;
    int32_t m_opened_keys = 0;  // never decreases
    btkRegistryKey m_root;
};

// The current user's registry; closes its root when destroyed.
class btkUserRegistry : public btkRegistry {
public:
    btkUserRegistry() = default;
    ~btkUserRegistry() override;
    bool CloseRoot() override;
};
