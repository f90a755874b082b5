#pragma once
// Starting a worker thread of a detection run. A thread that the system cannot
// start for want of resources (memory for its stack or thread data, or the
// thread limit) fails like an allocation: ClExBadAlloc (-102).

#include <boost/thread/thread.hpp>
#include <utility>
#include <vector>

#include "zutools/Exception.h"

// Starts body on a new thread appended to *threads, which must have room.
template <class Body>
void StartWorkerThread(std::vector<boost::thread>* threads, Body&& body) {
  try {
    threads->emplace_back(std::forward<Body>(body));
  } catch (const boost::thread_resource_error&) {
    throw ClExBadAlloc();
  }
}
