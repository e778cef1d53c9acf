// Containers of the base toolkit: growable arrays, sorted sets and maps with
// their comparison functions, ring queues, stacks and iterators. The logic
// lives in a few type-erased implementations that move elements as blocks of
// a fixed size (btkXArrayImpl for elements copied byte by byte,
// btkClassXArrayImpl for elements that own something); the templates only add
// typed access. Storage comes from the runtime's memory-manager allocator.
// Nothing locks: the owner serialises access. Indices are not checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "zarevud/baselib/btkstring.h"

struct btk_alloc_table;

// Comparison of an element (first) with a key (second): negative when the
// element sorts before the key.
using btkCompareFn = int(const void* element, const void* key);

int btkKeyCompare_Text(const void* element, const void* key);    // btkString or const char*
int btkKeyCompare_WText(const void* element, const void* key);   // btkWString or const char16_t*
int btkKeyCompare_UInt64(const void* element, const void* key);  // pointers, uint64
int btkKeyCompare_Int(const void* element, const void* key);     // int32

// ---- arrays -----------------------------------------------------------------

enum : uint32_t {
    BTK_XARRAY_SIZE_MASK = 0x3FFFFFFFu,
    BTK_XARRAY_CONSTRUCTED = 0x40000000u,
    BTK_XARRAY_DESCENDING = 0x80000000u,
};

// Storage for elements copied byte by byte. A capacity is 0 or a power of two;
// growing takes the smallest power of two that holds the new count, removing
// shrinks to the smallest one that holds what is left. Operations answer false
// only when memory runs out, leaving the array unchanged.
class btkXArrayImpl {
public:
    explicit btkXArrayImpl(uint32_t element_size);
    btkXArrayImpl(const btkXArrayImpl&) = delete;
    btkXArrayImpl& operator=(const btkXArrayImpl& source);
    virtual ~btkXArrayImpl();

    virtual bool InsertAt(int32_t index, const void* elements, int32_t n);
    virtual bool RemoveAt(int32_t index, int32_t n);
    virtual bool SetAt(int32_t index, const void* element);
    virtual bool DestroyElements();
    virtual bool Grow(int32_t n);

    // Reserves storage for at least `capacity` elements (a power of two).
    bool ConstructReserved(int32_t capacity);
    // Takes the source's flags, capacity and elements (this array is empty).
    bool ConstructCopy(const btkXArrayImpl& source);

    bool Append(const void* element);
    int Clear();                                        // 0
    // Halving search; index receives the match or the insertion position.
    bool BinarySearch(const void* key, btkCompareFn* compare, int32_t* index) const;

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    uint32_t ElementSize() const { return m_flags & BTK_XARRAY_SIZE_MASK; }
    void* At(int32_t index) const { return static_cast<char*>(m_data) + size_t(index) * ElementSize(); }
    void SetDescending(bool descending);

protected:
    // Storage moves and copies; the class array copies through its elements.
    virtual bool CopyInto(void* target, const btkXArrayImpl& source);
    bool Reallocate(int32_t capacity);
    void ShrinkToFit();
    bool Holds(const void* element) const;     // the address lies in the storage
    static int32_t CapacityFor(int32_t count);

    void* m_data = nullptr;                 // null while the capacity is 0
    int32_t m_capacity = 0;
    int32_t m_count = 0;
    uint32_t m_flags;                       // element size, constructed and descending bits
    const btk_alloc_table* m_allocator;
};

// Storage for elements that own something: every copy and destruction goes
// through the element kind's CopyElement and DestroyElement. The typed
// template supplies both and destroys the elements in its own destructor.
class btkClassXArrayImpl : public btkXArrayImpl {
public:
    using btkXArrayImpl::btkXArrayImpl;
    btkClassXArrayImpl& operator=(const btkClassXArrayImpl& source);

    bool InsertAt(int32_t index, const void* elements, int32_t n) override;
    bool RemoveAt(int32_t index, int32_t n) override;
    bool SetAt(int32_t index, const void* element) override;
    bool DestroyElements() override;
    bool Grow(int32_t n) override;
    virtual void CopyElement(void* target, const void* source) const = 0;  // into raw storage
    virtual void DestroyElement(void* element) const = 0;

protected:
    bool CopyInto(void* target, const btkXArrayImpl& source) override;
    // Moves the elements into new storage of the given capacity.
    bool MoveTo(int32_t capacity);
};

// ---- iterators --------------------------------------------------------------

class btkIterator {
public:
    virtual void Reset() = 0;
    virtual bool AtEnd() const = 0;
    virtual void Next() = 0;
    virtual void* Current() const = 0;
    virtual void* CurrentKey() const = 0;
    virtual void RemoveCurrent() = 0;

protected:
    ~btkIterator() = default;
};

// Walks an array, set or stack. After RemoveCurrent, Next stays on the element
// that moved into the removed place.
class btkIterImpl : public btkIterator {
public:
    explicit btkIterImpl(btkXArrayImpl* array) : m_array(array) {}
    void Reset() override;
    bool AtEnd() const override;
    void Next() override;
    void* Current() const override;
    void* CurrentKey() const override;
    void RemoveCurrent() override;

protected:
    btkXArrayImpl* m_array;
    int32_t m_index = 0;
    bool m_just_removed = false;
};

// Walks a map: Current is the value, CurrentKey the entry (its key first).
class btkMapIterImpl : public btkIterImpl {
public:
    btkMapIterImpl(btkXArrayImpl* array, size_t value_offset) : btkIterImpl(array), m_value_offset(value_offset) {}
    void* Current() const override { return CurrentValue(); }
    void* CurrentValue() const;
    void* CurrentKey() const override;

private:
    size_t m_value_offset;
};

template <class T>
class btkIterBase {
public:
    virtual ~btkIterBase() = default;
};

// ---- typed arrays -----------------------------------------------------------

template <class T>
class btkXArray : public btkXArrayImpl {
    static_assert(std::is_trivially_copyable_v<T>, "btkXArray copies elements byte by byte");

public:
    btkXArray() : btkXArrayImpl(sizeof(T)) {}
    btkXArray(const btkXArray& other) : btkXArrayImpl(sizeof(T)) { ConstructCopy(other); }
    btkXArray& operator=(const btkXArray& other)
    {
        btkXArrayImpl::operator=(other);
        return *this;
    }

    T& operator[](int32_t index) const { return *static_cast<T*>(At(index)); }
    bool Add(const T& value) { return Append(&value); }
    bool Insert(int32_t index, const T& value) { return InsertAt(index, &value, 1); }
    bool Remove(int32_t index) { return RemoveAt(index, 1); }
    bool Set(int32_t index, const T& value) { return SetAt(index, &value); }

    class Iter : public btkIterBase<T>, public btkIterImpl {
    public:
        explicit Iter(btkXArray& array) : btkIterImpl(&array) {}
        T& Value() const { return *static_cast<T*>(Current()); }
    };
};

// Element kind of a class array: copy-construct and destroy through T.
template <class T, class Impl>
class btkClassElements : public Impl {
public:
    using Impl::Impl;
    btkClassElements(const btkClassElements&) = delete;
    ~btkClassElements() override { this->Clear(); }
    void CopyElement(void* target, const void* source) const override
    {
        new (target) T(*static_cast<const T*>(source));
    }
    void DestroyElement(void* element) const override { static_cast<T*>(element)->~T(); }
};

template <class T>
class btkClassXArray : public btkClassElements<T, btkClassXArrayImpl> {
    using Base = btkClassElements<T, btkClassXArrayImpl>;

public:
    btkClassXArray() : Base(sizeof(T)) {}
    btkClassXArray(const btkClassXArray& other) : Base(sizeof(T)) { this->ConstructCopy(other); }
    btkClassXArray& operator=(const btkClassXArray& other)
    {
        btkClassXArrayImpl::operator=(other);
        return *this;
    }

    T& operator[](int32_t index) const { return *static_cast<T*>(this->At(index)); }
    bool Add(const T& value) { return this->Append(&value); }
    bool Insert(int32_t index, const T& value) { return this->InsertAt(index, &value, 1); }
    bool Remove(int32_t index) { return this->RemoveAt(index, 1); }
    bool Set(int32_t index, const T& value) { return this->SetAt(index, &value); }

    class Iter : public btkIterBase<T>, public btkIterImpl {
    public:
        explicit Iter(btkClassXArray& array) : btkIterImpl(&array) {}
        T& Value() const { return *static_cast<T*>(Current()); }
    };
};

// Stack over an array: push appends, pop removes the last element.
template <class T>
class btkStack : public btkXArray<T> {
public:
    bool Push(const T& value) { return this->Append(&value); }
    bool Pop(T* out = nullptr)
    {
        if (this->Count() == 0)
            return false;
        if (out)
            *out = (*this)[this->Count() - 1];
        return this->RemoveAt(this->Count() - 1, 1);
    }
    T* Top() const { return this->Count() ? &(*this)[this->Count() - 1] : nullptr; }
};

// ---- sorted sets and maps ---------------------------------------------------

// Sorted storage searched by halving with the container's comparison; the
// element's key lies at its start.
template <class Impl>
class btkSortedImpl : public Impl {
public:
    btkSortedImpl(uint32_t element_size, btkCompareFn* compare) : Impl(element_size), Compare(compare) {}

    bool Search(const void* key, int32_t* index) const { return this->BinarySearch(key, Compare, index); }
    bool Contains(const void* key) const
    {
        int32_t index;
        return Search(key, &index);
    }
    // Inserts the element unless its key is present; false when present or
    // when memory runs out.
    bool AddIfAbsent(const void* element)
    {
        int32_t index;
        if (Search(element, &index))
            return false;
        return this->InsertAt(index, element, 1);
    }
    bool RemoveKey(const void* key)
    {
        int32_t index;
        if (!Search(key, &index))
            return false;
        return this->RemoveAt(index, 1);
    }

    btkCompareFn* Compare;
};

using btkSortedXArrayBase = btkSortedImpl<btkXArrayImpl>;
using btkSetBase = btkSortedImpl<btkXArrayImpl>;

template <class T>
class btkSortedXArray : public btkSortedXArrayBase {
    static_assert(std::is_trivially_copyable_v<T>, "btkSortedXArray copies elements byte by byte");

public:
    explicit btkSortedXArray(btkCompareFn* compare) : btkSortedXArrayBase(sizeof(T), compare) {}
    T& operator[](int32_t index) const { return *static_cast<T*>(At(index)); }
    // Inserts in order (after equal keys); false when memory runs out.
    bool Add(const T& value)
    {
        int32_t index;
        Search(&value, &index);
        while (index < Count() && Compare(At(index), &value) == 0)
            index++;
        return InsertAt(index, &value, 1);
    }
    int32_t IndexOf(const T& key) const
    {
        int32_t index;
        return Search(&key, &index) ? index : -1;
    }

    class Iter : public btkIterBase<T>, public btkIterImpl {
    public:
        explicit Iter(btkSortedXArray& array) : btkIterImpl(&array) {}
        T& Value() const { return *static_cast<T*>(Current()); }
    };
};

template <class T>
class btkSet : public btkSetBase {
    static_assert(std::is_trivially_copyable_v<T>, "btkSet copies elements byte by byte");

public:
    explicit btkSet(btkCompareFn* compare) : btkSetBase(sizeof(T), compare) {}
    T& operator[](int32_t index) const { return *static_cast<T*>(At(index)); }
    bool Add(const T& value) { return AddIfAbsent(&value); }
    bool Has(const T& value) const { return Contains(&value); }
    bool Remove(const T& value) { return RemoveKey(&value); }

    class Iter : public btkIterBase<T>, public btkIterImpl {
    public:
        explicit Iter(btkSet& set) : btkIterImpl(&set) {}
        T& Value() const { return *static_cast<T*>(Current()); }
    };
};

template <class T>
class btkClassSet : public btkClassElements<T, btkSortedImpl<btkClassXArrayImpl>> {
    using Base = btkClassElements<T, btkSortedImpl<btkClassXArrayImpl>>;

public:
    explicit btkClassSet(btkCompareFn* compare) : Base(sizeof(T), compare) {}
    T& operator[](int32_t index) const { return *static_cast<T*>(this->At(index)); }
    bool Add(const T& value) { return this->AddIfAbsent(&value); }
    bool Has(const T& value) const { return this->Contains(&value); }
    bool Remove(const T& value) { return this->RemoveKey(&value); }

    class Iter : public btkIterBase<T>, public btkIterImpl {
    public:
        explicit Iter(btkClassSet& set) : btkIterImpl(&set) {}
        T& Value() const { return *static_cast<T*>(Current()); }
    };
};

// A set of strings in byte order.
class btkStringSet : public btkClassSet<btkString> {
public:
    btkStringSet() : btkClassSet<btkString>(btkKeyCompare_Text) {}
};

// Entry of a map: the key first, so that comparisons see it at the entry's
// address.
template <class K, class V>
struct btkMapEntry {
    K key;
    V value;
};

// Called with the key's and the value's addresses just before an entry leaves.
using btkMapRemoveHookFn = void(void* key, void* value);

template <class Impl>
class btkMapBase : public btkSortedImpl<Impl> {
public:
    btkMapBase(uint32_t entry_size, size_t value_offset, btkCompareFn* compare)
        : btkSortedImpl<Impl>(entry_size, compare), m_value_offset(value_offset)
    {
    }

    // Replaces the entry of an equal key or inserts the entry in order.
    bool SetEntry(const void* entry)
    {
        int32_t index;
        if (this->Search(entry, &index))
            return this->SetAt(index, entry);
        return this->InsertAt(index, entry, 1);
    }
    void* FindValue(const void* key) const
    {
        int32_t index;
        if (!this->Search(key, &index))
            return nullptr;
        return static_cast<char*>(this->At(index)) + m_value_offset;
    }
    bool RemoveEntry(const void* key)
    {
        int32_t index;
        if (!this->Search(key, &index))
            return false;
        if (RemoveHook) {
            char* entry = static_cast<char*>(this->At(index));
            RemoveHook(entry, entry + m_value_offset);
        }
        return this->RemoveAt(index, 1);
    }
    size_t ValueOffset() const { return m_value_offset; }

    btkMapRemoveHookFn* RemoveHook = nullptr;

private:
    size_t m_value_offset;
};

template <class K, class V>
class btkMap : public btkMapBase<btkXArrayImpl> {
    using Entry = btkMapEntry<K, V>;
    static_assert(std::is_trivially_copyable_v<Entry>, "btkMap copies entries byte by byte");

public:
    explicit btkMap(btkCompareFn* compare) : btkMapBase(sizeof(Entry), offsetof(Entry, value), compare) {}

    bool Set(const K& key, const V& value)
    {
        Entry entry{ key, value };
        return SetEntry(&entry);
    }
    V* Find(const K& key) const { return static_cast<V*>(FindValue(&key)); }
    bool Remove(const K& key) { return RemoveEntry(&key); }
    const K& KeyAt(int32_t index) const { return static_cast<Entry*>(At(index))->key; }
    V& ValueAt(int32_t index) const { return static_cast<Entry*>(At(index))->value; }

    class Iter : public btkIterBase<V>, public btkMapIterImpl {
    public:
        explicit Iter(btkMap& map) : btkMapIterImpl(&map, map.ValueOffset()) {}
        const K& Key() const { return *static_cast<K*>(CurrentKey()); }
        V& Value() const { return *static_cast<V*>(CurrentValue()); }
    };
};

// Where the value of a {key, value} entry lies: the key's size rounded up to
// the value's alignment (offsetof is not defined for values with virtual
// functions, such as nested maps).
template <class K, class V>
constexpr size_t btk_map_value_offset()
{
    return (sizeof(K) + alignof(V) - 1) / alignof(V) * alignof(V);
}

template <class K, class V>
class btkClassMap : public btkClassElements<btkMapEntry<K, V>, btkMapBase<btkClassXArrayImpl>> {
    using Entry = btkMapEntry<K, V>;
    using Base = btkClassElements<Entry, btkMapBase<btkClassXArrayImpl>>;

public:
    explicit btkClassMap(btkCompareFn* compare) : Base(sizeof(Entry), btk_map_value_offset<K, V>(), compare) {}
    // Copies every entry (key and value copy-constructed) and the compare function.
    btkClassMap(const btkClassMap& other) : Base(sizeof(Entry), btk_map_value_offset<K, V>(), other.Compare)
    {
        this->ConstructCopy(other);
    }
    btkClassMap& operator=(const btkClassMap& other)
    {
        btkClassXArrayImpl::operator=(other);
        this->Compare = other.Compare;
        return *this;
    }

    bool Set(const K& key, const V& value)
    {
        Entry entry{ key, value };
        return this->SetEntry(&entry);
    }
    V* Find(const K& key) const { return static_cast<V*>(this->FindValue(&key)); }
    bool Remove(const K& key) { return this->RemoveEntry(&key); }
    const K& KeyAt(int32_t index) const { return static_cast<Entry*>(this->At(index))->key; }
    V& ValueAt(int32_t index) const { return static_cast<Entry*>(this->At(index))->value; }

    class Iter : public btkIterBase<V>, public btkMapIterImpl {
    public:
        explicit Iter(btkClassMap& map) : btkMapIterImpl(&map, map.ValueOffset()) {}
        const K& Key() const { return *static_cast<K*>(CurrentKey()); }
        V& Value() const { return *static_cast<V*>(CurrentValue()); }
    };
};

// Maps keyed by text in byte order; the non-owner map keeps the callers' C
// strings, which must outlive it.
template <class V>
class btkStringMap : public btkClassMap<btkString, V> {
public:
    btkStringMap() : btkClassMap<btkString, V>(btkKeyCompare_Text) {}
    btkStringMap(const btkStringMap& other) = default;
    btkStringMap& operator=(const btkStringMap& other) = default;
};

template <class V>
class btkNonOwnerStringMap : public btkClassMap<const char*, V> {
public:
    btkNonOwnerStringMap() : btkClassMap<const char*, V>(btkKeyCompare_Text) {}
};

// ---- ring queue -------------------------------------------------------------

// FIFO ring of elements copied byte by byte. It keeps one slot free: the push
// that would fill the last one doubles the capacity first, and a pop to half
// the capacity above 8 halves it. The capacity never falls below 8.
class btkQueueImpl {
public:
    explicit btkQueueImpl(int64_t element_size);
    btkQueueImpl(const btkQueueImpl&) = delete;
    btkQueueImpl& operator=(const btkQueueImpl&) = delete;
    virtual ~btkQueueImpl();

    virtual bool Push(const void* element);     // false only when memory runs out
    virtual bool Pop();                          // false when empty
    virtual void Clear();
    void* Front() const;                         // the oldest element; requires one

    int32_t Size() const { return m_size; }
    int32_t Capacity() const { return m_capacity; }

protected:
    friend class btkQueueIterImpl;
    bool Resize(int32_t capacity);

    int64_t m_element_size;
    char* m_data = nullptr;
    int32_t m_capacity = 0;
    int32_t m_head = 0;                          // the oldest element
    int32_t m_tail = 0;                          // where the next element goes
    int32_t m_size = 0;
};

// Walks a queue from the oldest element; removal is not supported.
class btkQueueIterImpl : public btkIterator {
public:
    explicit btkQueueIterImpl(btkQueueImpl* queue) : m_queue(queue) {}
    void Reset() override { m_index = 0; }
    bool AtEnd() const override { return !m_queue || m_index >= m_queue->m_size; }
    void Next() override { m_index++; }
    void* Current() const override;
    void* CurrentKey() const override { return nullptr; }
    void RemoveCurrent() override {}

private:
    btkQueueImpl* m_queue;
    int32_t m_index = 0;
};

template <class T>
class btkQueue : public btkQueueImpl {
    static_assert(std::is_trivially_copyable_v<T>, "btkQueue copies elements byte by byte");

public:
    btkQueue() : btkQueueImpl(sizeof(T)) {}
    bool Push(const T& value) { return btkQueueImpl::Push(&value); }
    using btkQueueImpl::Push;
    // Takes the oldest element out; false when empty.
    bool Pop(T* out)
    {
        if (m_size == 0)
            return false;
        *out = *static_cast<T*>(Front());
        return btkQueueImpl::Pop();
    }
    using btkQueueImpl::Pop;
    T* Peek() const { return m_size ? static_cast<T*>(Front()) : nullptr; }

    class Iter : public btkIterBase<T>, public btkQueueIterImpl {
    public:
        explicit Iter(btkQueue& queue) : btkQueueIterImpl(&queue) {}
        T& Value() const { return *static_cast<T*>(Current()); }
    };
};

// ---- linked stack -----------------------------------------------------------

// Singly linked list of element copies, newest first; the bucket lists of
// name caches. Nodes come from the runtime's allocation entry points.
class btkStackImpl {
public:
    struct Node {
        Node* next;
        // the element's bytes follow
        void* Element() { return this + 1; }
    };

    explicit btkStackImpl(int32_t element_size) : m_element_size(element_size) {}
    btkStackImpl(const btkStackImpl&) = delete;
    btkStackImpl& operator=(const btkStackImpl&) = delete;
    ~btkStackImpl() { FreeNodes(); }

    bool Push(const void* element);             // false when memory runs out
    void FreeNodes();
    Node* First() const { return m_first; }

private:
    int32_t m_element_size;
    Node* m_first = nullptr;
};

class btkListIterImpl : public btkIterator {
public:
    explicit btkListIterImpl(btkStackImpl* list) : m_list(list), m_node(list ? list->First() : nullptr) {}
    void Reset() override { m_node = m_list ? m_list->First() : nullptr; }
    bool AtEnd() const override { return m_node == nullptr; }
    void Next() override { m_node = m_node ? m_node->next : nullptr; }
    void* Current() const override { return m_node ? m_node->Element() : nullptr; }
    void* CurrentKey() const override { return nullptr; }
    void RemoveCurrent() override {}

private:
    btkStackImpl* m_list;
    btkStackImpl::Node* m_node;
};
