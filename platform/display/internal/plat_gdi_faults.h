// A fault seam of the drawing layer for the callers that carry fallbacks of
// their own: the next call of a chosen blit fails as on a device that
// cannot do it (0, last error ERROR_NOT_SUPPORTED). Tests only; thread-safe.
#pragma once

#include <cstdint>

enum : uint32_t {
    PLAT_GDI_FAIL_MASK_BLT = 0x1,
    PLAT_GDI_FAIL_ALPHA_BLEND = 0x2,
    PLAT_GDI_FAIL_GRADIENT_FILL = 0x4,
};

// Arms the calls named by the bits; each fails once, then works again.
void plat_gdi_fail_next(uint32_t calls);
// The armed calls not yet failed (0 when every armed call has failed).
[[nodiscard]] uint32_t plat_gdi_armed_faults();

// Whether alpha blends and solid fills of raw pixels may use the wider
// vector registers of processors that have them (allowed at start).
// Disallowed, they take the path every x86-64 processor has, so that a test
// can compare the two.
void plat_gdi_allow_wide_lanes(bool allow);
