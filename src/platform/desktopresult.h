#pragma once
// How a request to the desktop ended, for callers that must tell a refusal
// from a desktop that did not answer in time.

enum class DesktopResult {
    Done,     // answered: done as asked
    Refused,  // refused, or impossible (a file that cannot be used, no such service)
    NoAnswer, // no answer in time: it may still be carried out later
};
