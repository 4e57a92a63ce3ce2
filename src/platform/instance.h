#pragma once
// Single instance per user id: a lock file in the runtime directory (or,
// without one, the user's private cache directory) that a killed instance
// does not keep.

// True when another instance of this program holds the lock; otherwise takes
// the lock for this process and returns false.
bool AnotherInstanceHoldsLock();
