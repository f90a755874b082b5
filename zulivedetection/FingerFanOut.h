#pragma once
// The per-finger work of a detection run. The box of every finger is asked on
// the calling thread (the segmentation library is called by no other); the
// work of the fingers runs on the calling thread when the machine has fewer
// than two processors or there are fewer than two fingers, else on one thread
// per finger, named "Segment <index>", all joined before the call returns.

#include <functional>

#include "zulivedetection/FingerWindow.h"

// Asks the box of finger (0-based) into *box; returns 0 or a failure code.
using FingerBoxQuery = std::function<int(int finger, StFingerBox* box)>;
// The work of one finger on its box, which it may adjust.
using FingerWork = std::function<void(int finger, StFingerBox* box)>;

// Runs query and work for fingers 0 to count - 1, each query before its
// finger's work. A failing query ends the call with its code once every work
// already started has finished. An exception of a work, on any thread, ends
// the call once every started work has finished: the exception of the lowest
// finger index is thrown on the calling thread, as the sequential order would
// have thrown it first. A thread that cannot be started ends the call the
// same way with its own exception.
int RunFingerWork(int count, const FingerBoxQuery& query, const FingerWork& work);
