/* The start-up benchmark's peer: a program that only tries to load the CUDA
 * driver library, as the check's log mode does first when no driver is
 * installed. */
#include <dlfcn.h>

int main(void)
{
    void* library = dlopen("libcuda.so.1", RTLD_NOW);
    if (library == 0)
        return 1;
    dlclose(library);
    return 0;
}
