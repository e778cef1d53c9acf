/*
 * Implements untyped growable arrays, the comparison functions for searching them, and iterators
 * that can remove while walking. The plain array moves elements as raw bytes; the class array does
 * the same work with CopyElement and DestroyElement, so that elements owning resources are copied
 * and destroyed properly. Capacities are powers of two: insertion grows the storage when needed,
 * and removal shrinks it again. Either can move the storage, so element pointers do not outlive a
 * change. Indexes are not range-checked here; callers must pass valid ones.
 */
#include <cstring>

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/rtlcore/btk_alloc.h"

namespace {

// Largest capacity: a power of two whose byte size the allocator can take.
constexpr int32_t MAX_CAPACITY = int32_t(1) << 30;

void* allocate(const btk_alloc_table* allocator, size_t bytes)
{
    return allocator->allocate(bytes);
}

void* reallocate(const btk_alloc_table* allocator, void* block, size_t bytes)
{
    return allocator->reallocate(block, bytes);
}

void release(const btk_alloc_table* allocator, void* block)
{
    if (block)
        allocator->free(block);
}

bool bytes_for(int32_t capacity, uint32_t element_size, size_t* bytes)
{
    // The division tests for overflow before the multiplication happens, and the test for a zero
    // element size keeps it from dividing by zero.
    if (capacity < 0 || capacity > MAX_CAPACITY || (element_size && size_t(capacity) > SIZE_MAX / element_size))
        return false;
    *bytes = size_t(capacity) * element_size;
    return true;
}

}  // namespace

// ---- comparison functions ---------------------------------------------------

int btkKeyCompare_Text(const void* element, const void* key)
{
    // A btkString is one text pointer, so string and C-string keys read alike.
    const unsigned char* a = *static_cast<const unsigned char* const*>(element);
    // Both arguments point to a text pointer, not to the text itself. Reading bytes as unsigned
    // sorts those above 0x7F after ASCII, whatever the sign of char; a null text sorts as empty.
    const unsigned char* b = *static_cast<const unsigned char* const*>(key);
    if (!a)
        a = reinterpret_cast<const unsigned char*>("");
    if (!b)
        b = reinterpret_cast<const unsigned char*>("");
    for (;; a++, b++) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (*a == 0)
            return 0;
    }
}

int btkKeyCompare_WText(const void* element, const void* key)
{
    const char16_t* a = *static_cast<const char16_t* const*>(element);
    const char16_t* b = *static_cast<const char16_t* const*>(key);
    if (!a)
        a = u"";
    if (!b)
        b = u"";
    for (;; a++, b++) {
        // The order is by UTF-16 unit, not by code point: U+1F600 begins with 0xD83D and so sorts
        // before U+FF21.
        if (*a != *b)
            return uint16_t(*a) < uint16_t(*b) ? -1 : 1;
        if (*a == 0)
            return 0;
    }
}

int btkKeyCompare_UInt64(const void* element, const void* key)
{
    uint64_t a;
    uint64_t b;
    // memcpy reads the value without requiring the element or key to be aligned.
    std::memcpy(&a, element, sizeof a);
    std::memcpy(&b, key, sizeof b);
    return a > b ? 1 : (a < b ? -1 : 0);
}

int btkKeyCompare_Int(const void* element, const void* key)
{
    int32_t a;
    int32_t b;
    std::memcpy(&a, element, sizeof a);
    std::memcpy(&b, key, sizeof b);
    // Compares instead of subtracting, since INT32_MIN minus 1 would overflow.
    return a > b ? 1 : (a < b ? -1 : 0);
}

static_assert(sizeof(btkString) == sizeof(char*) && sizeof(btkWString) == sizeof(char16_t*),
              "text keys are read through their text pointer");

// ---- plain array ------------------------------------------------------------

btkXArrayImpl::btkXArrayImpl(uint32_t element_size)
    : m_flags((element_size & BTK_XARRAY_SIZE_MASK) | BTK_XARRAY_CONSTRUCTED), m_allocator(btk_mem_allocator())
{
}

btkXArrayImpl::~btkXArrayImpl()
{
    // Frees the storage without destroying elements; a derived class whose elements need it must
    // do that before this destructor runs.
    release(m_allocator, m_data);
}

// Rounds up to a power of two: 5 gives 8, and 0 gives 1. Callers keep count within MAX_CAPACITY,
// beyond which the shift would overflow.
int32_t btkXArrayImpl::CapacityFor(int32_t count)
{
    int32_t capacity = 1;
    while (capacity < count)
        capacity <<= 1;
    return capacity;
}

bool btkXArrayImpl::ConstructReserved(int32_t capacity)
{
    if (capacity <= 0 || m_data)
        return true;
    if (capacity > MAX_CAPACITY)
        return false;
    return Reallocate(CapacityFor(capacity));
}

bool btkXArrayImpl::Reallocate(int32_t capacity)
{
    size_t bytes;
    if (!bytes_for(capacity, ElementSize(), &bytes))
        return false;
    if (capacity == 0) {
        release(m_allocator, m_data);
        m_data = nullptr;
        m_capacity = 0;
        return true;
    }
    // The members change only after success, so a failed request leaves the array as it was.
    // Existing elements move as raw bytes, which is why the class array resizes through MoveTo.
    void* data = m_data ? reallocate(m_allocator, m_data, bytes) : allocate(m_allocator, bytes);
    if (!data)
        return false;
    m_data = data;
    m_capacity = capacity;
    return true;
}

bool btkXArrayImpl::CopyInto(void* target, const btkXArrayImpl& source)
{
    std::memcpy(target, source.m_data, size_t(source.m_count) * source.ElementSize());
    return true;
}

bool btkXArrayImpl::ConstructCopy(const btkXArrayImpl& source)
{
    // A constructed copy takes over all flags, including the descending order, but allocates from
    // this array's own allocator.
    m_flags = source.m_flags;
    if (source.m_capacity == 0)
        return true;
    size_t bytes;
    if (!bytes_for(source.m_capacity, ElementSize(), &bytes))
        return false;
    void* data = allocate(m_allocator, bytes);
    if (!data)
        return false;
    m_data = data;
    m_capacity = source.m_capacity;
    CopyInto(m_data, source);
    m_count = source.m_count;
    return true;
}

btkXArrayImpl& btkXArrayImpl::operator=(const btkXArrayImpl& source)
{
    if (this == &source)
        return *this;
    // The old contents go first, so a failed allocation below leaves this array empty.
    Clear();
    // Unlike a constructed copy, assignment keeps this array's own sort direction and takes only
    // the element size from the source.
    m_flags = (m_flags & (BTK_XARRAY_CONSTRUCTED | BTK_XARRAY_DESCENDING)) | source.ElementSize();
    if (source.m_capacity == 0)
        return *this;
    size_t bytes;
    void* data = bytes_for(source.m_capacity, ElementSize(), &bytes) ? allocate(m_allocator, bytes) : nullptr;
    if (!data)
        return *this;
    m_data = data;
    m_capacity = source.m_capacity;
    CopyInto(m_data, source);
    m_count = source.m_count;
    return *this;
}

void btkXArrayImpl::SetDescending(bool descending)
{
    // Changes only how BinarySearch reads the order. Elements already stored are not rearranged.
    if (descending)
        m_flags |= BTK_XARRAY_DESCENDING;
    else
        m_flags &= ~BTK_XARRAY_DESCENDING;
}

bool btkXArrayImpl::Grow(int32_t n)
{
    // Subtracting on the right avoids overflow in m_count + n.
    if (n < 0 || m_count > MAX_CAPACITY - n)
        return false;
    return Reallocate(CapacityFor(m_count + n));
}

void btkXArrayImpl::ShrinkToFit()
{
    if (m_count == 0) {
        Reallocate(0);
        return;
    }
    // Capacity drops only when a smaller power of two will do: 3 elements in 16 slots shrink to 4,
    // while 5 in 8 stay.
    int32_t capacity = CapacityFor(m_count);
    // A failed shrink keeps the larger storage, which still holds everything.
    if (capacity < m_capacity)
        Reallocate(capacity);
}

bool btkXArrayImpl::Append(const void* element)
{
    return InsertAt(m_count, element, 1);
}

bool btkXArrayImpl::InsertAt(int32_t index, const void* elements, int32_t n)
{
    if (n <= 0)
        return true;
    if (n > MAX_CAPACITY - m_count)
        return false;
    size_t size = ElementSize();
    // The source lies in this array's storage, which growing may free and shifting overwrites. The
    // copy lies outside it, so the nested call does not come back here.
    if (Holds(elements)) {
        void* copy = allocate(m_allocator, size_t(n) * size);
        if (!copy)
            return false;
        std::memcpy(copy, elements, size_t(n) * size);
        bool inserted = InsertAt(index, copy, n);
        release(m_allocator, copy);
        return inserted;
    }
    if (m_count + n > m_capacity && !Grow(n))
        return false;
    // The address is taken after growing, because the storage may have moved. With 5 elements,
    // inserting 2 at index 2 shifts three elements from slot 2 to slot 4 before the new ones fill
    // the gap.
    char* at = static_cast<char*>(At(index));
    std::memmove(at + size_t(n) * size, at, size_t(m_count - index) * size);
    std::memcpy(at, elements, size_t(n) * size);
    m_count += n;
    return true;
}

bool btkXArrayImpl::RemoveAt(int32_t index, int32_t n)
{
    if (n <= 0)
        return true;
    size_t size = ElementSize();
    char* at = static_cast<char*>(At(index));
    // The caller ensures index + n does not exceed the count. Removing 2 of 6 at index 1 moves
    // three elements from slot 3 to slot 1.
    std::memmove(at, at + size_t(n) * size, size_t(m_count - index - n) * size);
    m_count -= n;
    ShrinkToFit();
    return true;
}

bool btkXArrayImpl::Holds(const void* element) const
{
    const char* begin = static_cast<const char*>(m_data);
    const char* at = static_cast<const char*>(element);
    // Tests against the capacity, not the count, so spare slots belong to the array too.
    return m_data && at >= begin && at < begin + size_t(m_capacity) * ElementSize();
}

bool btkXArrayImpl::SetAt(int32_t index, const void* element)
{
    std::memcpy(At(index), element, ElementSize());
    return true;
}

bool btkXArrayImpl::DestroyElements()
{
    return true;
}

int btkXArrayImpl::Clear()
{
    // Elements have to be destroyed while their storage and count are still in place.
    DestroyElements();
    release(m_allocator, m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_count = 0;
    return 0;
}

bool btkXArrayImpl::BinarySearch(const void* key, btkCompareFn* compare, int32_t* index) const
{
    *index = 0;
    if (m_count == 0)
        return false;
    // Both flags must be set for the descending order to apply.
    bool descending = (m_flags & (BTK_XARRAY_CONSTRUCTED | BTK_XARRAY_DESCENDING)) ==
                      (BTK_XARRAY_CONSTRUCTED | BTK_XARRAY_DESCENDING);
    int32_t lo = 0;
    int32_t hi = m_count - 1;
    // On a miss, index ends as the place where the key would keep the order. In 10, 20, 30 the key
    // 25 first meets 20 and sets index 2, then meets 30, keeps 2 and fails. Among equal elements
    // the one met first is returned, not necessarily the lowest.
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo + 1) / 2;
        int c = compare(At(mid), key);
        if (descending)
            c = -c;
        if (c < 0) {
            lo = mid + 1;
            *index = mid + 1;
        } else if (c > 0) {
            hi = mid - 1;
            *index = mid;
        } else {
            *index = mid;
            return true;
        }
    }
    return false;
}

// ---- class array ------------------------------------------------------------

btkClassXArrayImpl& btkClassXArrayImpl::operator=(const btkClassXArrayImpl& source)
{
    btkXArrayImpl::operator=(source);
    return *this;
}

bool btkClassXArrayImpl::CopyInto(void* target, const btkXArrayImpl& source)
{
    // The cast requires the source to be a class array as well; its CopyElement does the copying
    // into raw storage.
    const auto& typed = static_cast<const btkClassXArrayImpl&>(source);
    size_t size = source.ElementSize();
    for (int32_t i = 0; i < source.Count(); i++)
        typed.CopyElement(static_cast<char*>(target) + size_t(i) * size, source.At(i));
    return true;
}

bool btkClassXArrayImpl::MoveTo(int32_t capacity)
{
    // The new block is obtained before any element is touched, so failure leaves the array intact.
    // The capacity must cover m_count; zero is for an empty array and just frees the storage.
    void* data = nullptr;
    if (capacity > 0) {
        size_t bytes;
        if (!bytes_for(capacity, ElementSize(), &bytes))
            return false;
        data = allocate(m_allocator, bytes);
        if (!data)
            return false;
    }
    size_t size = ElementSize();
    for (int32_t i = 0; i < m_count; i++) {
        CopyElement(static_cast<char*>(data) + size_t(i) * size, At(i));
        DestroyElement(At(i));
    }
    release(m_allocator, m_data);
    m_data = data;
    m_capacity = capacity;
    return true;
}

bool btkClassXArrayImpl::Grow(int32_t n)
{
    if (n < 0 || m_count > MAX_CAPACITY - n)
        return false;
    return MoveTo(CapacityFor(m_count + n));
}

bool btkClassXArrayImpl::InsertAt(int32_t index, const void* elements, int32_t n)
{
    if (n <= 0)
        return true;
    if (n > MAX_CAPACITY - m_count)
        return false;
    size_t size = ElementSize();
    const char* source = static_cast<const char*>(elements);
    if (Holds(source)) {
        // Growing and moving would pull the source away: insert a copy.
        void* copy = allocate(m_allocator, size_t(n) * size);
        if (!copy)
            return false;
        for (int32_t i = 0; i < n; i++)
            CopyElement(static_cast<char*>(copy) + size_t(i) * size, source + size_t(i) * size);
        bool inserted = InsertAt(index, copy, n);
        for (int32_t i = 0; i < n; i++)
            DestroyElement(static_cast<char*>(copy) + size_t(i) * size);
        release(m_allocator, copy);
        return inserted;
    }
    if (m_count + n > m_capacity && !Grow(n))
        return false;
    // Runs from the last element down, so each target slot is either past the old end or was
    // vacated by an earlier step. With 4 elements, inserting one at index 1 moves 3 to 4, 2 to 3,
    // then 1 to 2.
    for (int32_t i = m_count - 1; i >= index; i--) {
        CopyElement(At(i + n), At(i));
        DestroyElement(At(i));
    }
    for (int32_t i = 0; i < n; i++)
        CopyElement(At(index + i), source + size_t(i) * size);
    m_count += n;
    return true;
}

bool btkClassXArrayImpl::RemoveAt(int32_t index, int32_t n)
{
    if (n <= 0)
        return true;
    // The removed elements are destroyed first, which leaves empty slots for the later ones to be
    // copied into. Removing 2 of 5 at index 1 destroys 1 and 2, then moves 3 to 1 and 4 to 2.
    for (int32_t i = 0; i < n; i++)
        DestroyElement(At(index + i));
    for (int32_t i = index + n; i < m_count; i++) {
        CopyElement(At(i - n), At(i));
        DestroyElement(At(i));
    }
    // The count must drop before MoveTo, which copies m_count elements. A failed shrink is
    // ignored, as the larger storage still holds them all.
    m_count -= n;
    if (m_count == 0) {
        MoveTo(0);
    } else {
        int32_t capacity = CapacityFor(m_count);
        if (capacity < m_capacity)
            MoveTo(capacity);
    }
    return true;
}

bool btkClassXArrayImpl::SetAt(int32_t index, const void* element)
{
    if (element == At(index))
        return true;
    // Copy first: the element may be owned by the one it replaces.
    alignas(std::max_align_t) char scratch[64];
    size_t size = ElementSize();
    // Elements of up to 64 bytes use the stack; a larger one needs a block, and if that fails the
    // old element is still untouched.
    void* held = size <= sizeof scratch ? scratch : allocate(m_allocator, size);
    if (!held)
        return false;
    CopyElement(held, element);
    DestroyElement(At(index));
    CopyElement(At(index), held);
    DestroyElement(held);
    if (held != scratch)
        release(m_allocator, held);
    return true;
}

bool btkClassXArrayImpl::DestroyElements()
{
    for (int32_t i = 0; i < m_count; i++)
        DestroyElement(At(i));
    // Clearing the count keeps a second call from destroying the same elements again. The storage
    // itself stays allocated.
    m_count = 0;
    return true;
}

// ---- iterators --------------------------------------------------------------

void btkIterImpl::Reset()
{
    m_index = 0;
    m_just_removed = false;
}

bool btkIterImpl::AtEnd() const
{
    // An iterator without an array counts as finished, so a loop that tests this first does not
    // reach Current.
    return !m_array || m_index >= m_array->Count();
}

void btkIterImpl::Next()
{
    // After a removal the next element has already slid into this index. Removing b from a, b, c
    // puts c at index 1, and advancing would skip it.
    if (!m_just_removed)
        m_index++;
    m_just_removed = false;
}

void* btkIterImpl::Current() const
{
    return m_array->At(m_index);
}

void* btkIterImpl::CurrentKey() const
{
    return nullptr;
}

void btkIterImpl::RemoveCurrent()
{
    // Removal may reallocate the storage, so pointers obtained earlier from Current are no longer
    // valid.
    m_array->RemoveAt(m_index, 1);
    m_just_removed = true;
}

void* btkMapIterImpl::CurrentValue() const
{
    // A map element holds its key at the start and its value at a fixed offset, so both come from
    // the same slot.
    return static_cast<char*>(m_array->At(m_index)) + m_value_offset;
}

void* btkMapIterImpl::CurrentKey() const
{
    return m_array->At(m_index);
}
