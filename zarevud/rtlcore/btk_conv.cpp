// Status mapping of the text conversions.
#include "zarevud/rtlcore/btk_conv.h"

#include "zarevud/rtlcore/btk_errors.h"

#include <cerrno>

// Maps a step status to a result code or an errno value, without setting errno itself.
int32_t btk_conv_status_to_error(int32_t status)
{
    if (status == BTK_STEP_FULL) return E_BUFFER_OVERFLOW;
    // BTK_STEP_NO_MEMORY also becomes E_INVALID_CHAR_SEQUENCE; the errno form keeps it apart.
    return status < 0 ? E_INVALID_CHAR_SEQUENCE : E_OK;
}

int btk_conv_status_to_errno(int32_t status)
{
    switch (status) {
    case BTK_STEP_FULL: return E2BIG;
    case BTK_STEP_NO_MEMORY: return ENOMEM;
    default: return EILSEQ;
    }
}
