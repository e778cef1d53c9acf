// A program that prints the name the base library gives it, run under a
// copied file name by the program-name test.
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/srcsys/btkprocenv.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cstdio>

int main()
{
    btkString name;
    if (btkGetProgramName(&name) != E_OK)
        return 1;
    std::printf("program-name=[%s]\n", name.Text());
    return 0;
}
