// A program whose first use of the runtime is a call-table entry: it prints
// the runtime status before and after that call, then what the standard
// output entry gives, for the start-up test of the call table.
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <cstdio>

int main()
{
    const int before = btk_rtl_status();
    const int references_before = btk_rtl_ref_count();
    const int64_t now = btk_time(nullptr);
    const int after = btk_rtl_status();
    std::printf("before=%d refs=%d after=%d refs=%d time=%d stdout=%d\n", before, references_before, after,
                btk_rtl_ref_count(), now > 0 ? 1 : 0, btk_get_stdout() == stdout ? 1 : 0);
    return 0;
}
