/* An extension library for the sweep's tests: the test sets whether it is
   used and sees its clean-up through a hook. */
typedef void (*dlext_hook_fn)(int flag);

int dlext_used = 0;
dlext_hook_fn dlext_cleanup_hook = 0;

int DlExt_IsUsed(void)
{
    return dlext_used;
}

void DlExt_Cleanup(int flag)
{
    if (dlext_cleanup_hook)
        dlext_cleanup_hook(flag);
}
