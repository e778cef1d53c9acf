// Records kept in groups on an engine's stack frame (left uninitialised): the first group lies in
// the frame, further groups come from memory the engine allocates on its own
// stack (alloca), so that the engines need no heap and have no fixed limit.
#pragma once

#include <new>

namespace btk_fmt {

template <class T, int GroupSize>
class StackGroups {
public:
    struct Group {
        T items[GroupSize];
        Group* next;
    };

    StackGroups() { m_first.next = nullptr; }
    StackGroups(const StackGroups&) = delete;
    StackGroups& operator=(const StackGroups&) = delete;

    int capacity() const { return m_capacity; }

    // memory: sizeof(Group) bytes that live as long as this object.
    void add_group(void* memory)
    {
        Group* group = new (memory) Group;
        group->next = nullptr;
        m_last->next = group;
        m_last = group;
        m_capacity += GroupSize;
    }

    T& operator[](int index)
    {
        Group* group = &m_first;
        for (; index >= GroupSize; index -= GroupSize) {
            group = group->next;
        }
        return group->items[index];
    }

private:
    Group m_first;
    Group* m_last = &m_first;
    int m_capacity = GroupSize;
};

}  // namespace btk_fmt
