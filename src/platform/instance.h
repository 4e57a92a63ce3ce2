#pragma once
// Single instance per user id: a lock file in the runtime directory (or,
// without one, the user's private cache directory) that a killed instance
// does not keep.

enum class InstanceLock {
    Taken,         // this process holds it now
    HeldByAnother, // a running instance holds it
    Unavailable,   // no lock can be made anywhere: nothing tells
};

// Takes the lock for this process unless a running instance holds it.
InstanceLock TakeInstanceLock();
