#pragma once
// A running instance that a second start can ask, over the session bus, to
// bring its window forward (as single-instance desktop programs do).

#include <functional>

// Offers the running instance on the session bus; activate runs on each
// request. False when there is no bus or the name is taken.
bool OfferActivation(std::function<void()> activate);
// Asks the running instance to come forward; true when it answered. Bounded:
// a bus or an instance that does not answer is given up on.
bool ActivateRunningInstance();
