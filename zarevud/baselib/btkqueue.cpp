/*
 * Stores fixed-size elements as raw bytes in a growing ring queue and in a linked stack. The queue
 * tracks a head slot, a tail slot and a size. Push enlarges the ring and Pop may halve it, mostly
 * through Resize, which straightens a wrapped ring. The iterator derives its slot from the queue's
 * current head, so its index counts from the front. The stack keeps one heap node per element,
 * newest first.
 */
#include <cstring>

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/rtlcore/btk_alloc.h"

namespace {

constexpr int32_t MIN_CAPACITY = 8;
constexpr int32_t QUEUE_MAX_CAPACITY = int32_t(1) << 30;

}  // namespace

btkQueueImpl::btkQueueImpl(int64_t element_size) : m_element_size(element_size)
{
    m_data = static_cast<char*>(btk_mem_allocator()->allocate(size_t(MIN_CAPACITY * element_size)));
    // A failed allocation is not fatal: m_data stays null and the first Push tries again.
    if (m_data)
        m_capacity = MIN_CAPACITY;
}

btkQueueImpl::~btkQueueImpl()
{
    if (m_data)
        btk_mem_allocator()->free(m_data);
}

void* btkQueueImpl::Front() const
{
    int32_t head = m_head == m_capacity ? 0 : m_head;
    return m_data + head * m_element_size;
}

// New storage of `capacity` slots that receives the elements in order from
// index 0 (the wrapped part unrolled).
bool btkQueueImpl::Resize(int32_t capacity)
{
    char* data = static_cast<char*>(btk_mem_allocator()->allocate(size_t(capacity * m_element_size)));
    if (!data)
        return false;
    if (m_data) {
        // With capacity 8, head 5 and size 7, first is 3: slots 5 to 7 are copied, then slots 0 to
        // 3.
        int32_t first = m_capacity - m_head < m_size ? m_capacity - m_head : m_size;
        std::memcpy(data, m_data + m_head * m_element_size, size_t(first * m_element_size));
        std::memcpy(data + first * m_element_size, m_data, size_t((m_size - first) * m_element_size));
        btk_mem_allocator()->free(m_data);
    }
    m_data = data;
    m_capacity = capacity;
    m_head = 0;
    m_tail = m_size;
    return true;
}

bool btkQueueImpl::Push(const void* element)
{
    if (!m_data && !Resize(MIN_CAPACITY))
        return false;
    if (m_size == 0) {
        m_head = 0;
        m_tail = 0;
    }
    if (m_tail == m_capacity && m_head > 0)
        m_tail = 0;
    // Growth comes one slot early: at capacity 8, the push of the eighth element first doubles the
    // ring to 16.
    if (m_size + 1 == m_capacity) {
        if (m_capacity > QUEUE_MAX_CAPACITY / 2)
            return false;
        // Elements that start at slot 0 without wrapping are already in order, so a plain
        // reallocation will do; other layouts need Resize to unroll them.
        if (m_head == 0 && m_tail == m_capacity - 1) {
            void* data = btk_mem_allocator()->reallocate(m_data, size_t(2 * m_capacity * m_element_size));
            if (!data)
                return false;
            m_data = static_cast<char*>(data);
            m_capacity *= 2;
        } else if (!Resize(2 * m_capacity)) {
            return false;
        }
    }
    std::memcpy(m_data + m_tail * m_element_size, element, size_t(m_element_size));
    m_tail++;
    m_size++;
    return true;
}

bool btkQueueImpl::Pop()
{
    if (m_size == 0)
        return false;
    // Halving waits until the ring was exactly half full: 16 slots with 8 elements become 8 slots
    // holding 7.
    int32_t before = m_size;
    m_size--;
    if (m_size == 0) {
        m_head = 0;
        m_tail = 0;
        return true;
    }
    m_head++;
    if (m_head >= m_capacity)
        m_head = 0;
    // A failed halving keeps the larger ring, which still holds everything.
    if (before == m_capacity / 2 && m_capacity > MIN_CAPACITY)
        Resize(m_capacity / 2);
    return true;
}

void btkQueueImpl::Clear()
{
    // Head and tail stay stale here; Push resets them when it sees size 0.
    m_size = 0;
}

void* btkQueueIterImpl::Current() const
{
    // With capacity 8, head 6 and index 3 the sum is 9, which wraps to slot 1.
    int32_t slot = m_queue->m_head + m_index;
    if (slot >= m_queue->m_capacity)
        slot -= m_queue->m_capacity;
    return m_queue->m_data + slot * m_queue->m_element_size;
}

bool btkStackImpl::Push(const void* element)
{
    Node* node = static_cast<Node*>(btk_malloc(sizeof(Node) + size_t(m_element_size)));
    if (!node)
        return false;
    std::memcpy(node->Element(), element, size_t(m_element_size));
    node->next = m_first;
    m_first = node;
    return true;
}

void btkStackImpl::FreeNodes()
{
    while (m_first) {
        // Read before the node is freed, since the link lives inside it.
        Node* next = m_first->next;
        btk_free(m_first);
        m_first = next;
    }
}
