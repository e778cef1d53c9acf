/* An extension library of the UI toolkit's extension-loading test: its
   entry point counts its calls in the environment. */
#include <stdio.h>
#include <stdlib.h>

int uiexta_register(void)
{
    const char* before = getenv("UI_TEST_EXTENSION_CALLS");
    char count[16];
    snprintf(count, sizeof count, "%d", (before != NULL ? atoi(before) : 0) + 1);
    setenv("UI_TEST_EXTENSION_CALLS", count, 1);
    return 0;
}
