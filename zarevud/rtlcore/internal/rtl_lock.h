// Scope holder of one of the runtime core's critical sections (the runtime
// lock or a slot's section); a null section holds nothing.
#pragma once

#include "platform/plat_sync.h"

class RtlLockHolder {
public:
    explicit RtlLockHolder(PlatCriticalSection* section) : m_section(section)
    {
        if (m_section != nullptr)
            plat_critical_section_enter(m_section);
    }
    ~RtlLockHolder()
    {
        if (m_section != nullptr)
            plat_critical_section_leave(m_section);
    }
    RtlLockHolder(const RtlLockHolder&) = delete;
    RtlLockHolder& operator=(const RtlLockHolder&) = delete;

private:
    PlatCriticalSection* m_section;
};
