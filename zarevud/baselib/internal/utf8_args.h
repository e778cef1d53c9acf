// The UTF-8 layer's argument conversion: a UTF-16 copy of a UTF-8 argument
// that lives for one wrapped call, in a buffer on the stack when it fits and
// in a block of the memory manager otherwise, and the mapping of a failed
// conversion to the caller's error numbers.
#pragma once

#include "platform/plat_lasterror.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace btk_utf8_layer {

// errno of a failed conversion: EILSEQ, ENOMEM, EINVAL for anything else.
inline int errno_of(int32_t status)
{
    return status == E_INVALID_CHAR_SEQUENCE ? EILSEQ : status == E_NO_MEMORY ? ENOMEM : EINVAL;
}

// The Windows error of a failed conversion.
inline uint32_t win32_error_of(int32_t status)
{
    return status == E_INVALID_CHAR_SEQUENCE ? PLAT_ERROR_NO_UNICODE_TRANSLATION
           : status == E_NO_MEMORY           ? PLAT_ERROR_NOT_ENOUGH_MEMORY
                                             : PLAT_ERROR_INVALID_PARAMETER;
}

// Keeps errno and the thread's last error across a clean-up.
class ErrorKeeper {
public:
    ErrorKeeper() : m_errno(errno), m_last_error(plat_get_last_error()) {}
    ~ErrorKeeper()
    {
        errno = m_errno;
        plat_set_last_error(m_last_error);
    }
    ErrorKeeper(const ErrorKeeper&) = delete;
    ErrorKeeper& operator=(const ErrorKeeper&) = delete;

private:
    int m_errno;
    uint32_t m_last_error;
};

// The UTF-16 copy of a UTF-8 text (of length bytes, or up to its NUL); a
// null text stays null and is no failure. Freeing it leaves errno and the
// last error as the wrapped call set them.
template <size_t N = 512>
class WideArg {
public:
    explicit WideArg(const char* text) : WideArg(text, text ? std::strlen(text) : 0) {}
    WideArg(const char* text, size_t length)
    {
        if (!text)
            return;
        size_t count = 0;
        m_status = btk_utf8_to_wide_buf(m_local, N, &count, text, length);
        if (m_status == E_OK) {
            m_text = m_local;
            m_length = count;
            return;
        }
        if (m_status != E_BUFFER_OVERFLOW)
            return;
        m_status = btk_utf8_to_wide_alloc(&m_heap, &count, text, length);
        if (m_status == E_OK) {
            m_text = m_heap;
            m_length = count;
        }
    }
    ~WideArg()
    {
        if (m_heap) {
            ErrorKeeper keep;
            btk_free(m_heap);
        }
    }
    WideArg(const WideArg&) = delete;
    WideArg& operator=(const WideArg&) = delete;

    [[nodiscard]] bool ok() const { return m_status == E_OK; }
    [[nodiscard]] int32_t status() const { return m_status; }
    [[nodiscard]] char16_t* get() const { return m_text; }
    [[nodiscard]] size_t length() const { return m_length; }

    // Sets the caller's error for a failed conversion and returns failure.
    template <class R>
    R fail_win32(R failure) const
    {
        plat_set_last_error(win32_error_of(m_status));
        return failure;
    }
    template <class R>
    R fail_errno(R failure) const
    {
        errno = errno_of(m_status);
        return failure;
    }

private:
    char16_t m_local[N];
    char16_t* m_heap = nullptr;
    char16_t* m_text = nullptr;
    size_t m_length = 0;
    int32_t m_status = E_OK;
};

// A block of the memory manager for one call, freed without touching errno
// or the last error.
template <class T>
class TempBlock {
public:
    explicit TempBlock(size_t count) : m_block(static_cast<T*>(btk_malloc(count * sizeof(T)))) {}
    ~TempBlock()
    {
        ErrorKeeper keep;
        btk_free(m_block);
    }
    TempBlock(const TempBlock&) = delete;
    TempBlock& operator=(const TempBlock&) = delete;
    [[nodiscard]] T* get() const { return m_block; }
    // Replaces the block by a new one of count elements (contents not kept).
    bool resize(size_t count)
    {
        ErrorKeeper keep;
        btk_free(m_block);
        m_block = static_cast<T*>(btk_malloc(count * sizeof(T)));
        return m_block != nullptr;
    }
    T* release()
    {
        T* block = m_block;
        m_block = nullptr;
        return block;
    }

private:
    T* m_block;
};

} // namespace btk_utf8_layer
