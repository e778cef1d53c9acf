// Scope guards of the runtime core: each takes a holder (a pointer variable
// naming the object to release), does nothing when it is null, releases the
// object and clears the holder, so a guard that runs twice is harmless.
#pragma once

struct PlatCriticalSection;
struct PlatLibrary;
class btkSRWLock;

// Unlocks the reader/writer lock the holder names.
void btk_srwlock_release_guard(btkSRWLock** holder);

// Leaves the critical section the holder names.
void btk_cs_release_guard(PlatCriticalSection** holder);
// Frees the library the holder names; 0 and all bits set are no handles.
void btk_free_library_handle(PlatLibrary** holder);
