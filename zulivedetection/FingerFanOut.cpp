#include "zulivedetection/FingerFanOut.h"

#include <boost/thread/thread.hpp>
#include <cstdio>
#include <exception>
#include <vector>

#include "platform/System.h"
#include "zulivedetection/ThreadStart.h"
#include "zutools/StatusCodes.h"

namespace {

int RunSequential(int count, const FingerBoxQuery& query, const FingerWork& work) {
  for (int i = 0; i < count; ++i) {
    StFingerBox box{};
    const int status = query(i, &box);
    if (status != ZRC_SUCCESS) return status;
    work(i, &box);
  }
  return ZRC_SUCCESS;
}

// The body of one finger's thread; its exception is kept for the caller.
class ClSegmentWorker {
 public:
  ClSegmentWorker(int finger, StFingerBox* box, const FingerWork* work, std::exception_ptr* failure)
      : m_nFinger(finger), m_pBox(box), m_pWork(work), m_pFailure(failure) {}

  void operator()() const {
    try {
      char name[32];
      std::snprintf(name, sizeof name, "Segment %d", m_nFinger);
      Vlm::sys::SetThreadName(name);
      (*m_pWork)(m_nFinger, m_pBox);
    } catch (...) {
      *m_pFailure = std::current_exception();
    }
  }

 private:
  int m_nFinger;
  StFingerBox* m_pBox;
  const FingerWork* m_pWork;
  std::exception_ptr* m_pFailure;
};

int RunThreaded(int count, const FingerBoxQuery& query, const FingerWork& work) {
  std::vector<StFingerBox> boxes(static_cast<size_t>(count), StFingerBox{});
  std::vector<std::exception_ptr> failures(static_cast<size_t>(count));
  // Room for every thread before the first starts: a thread once started is
  // always joined before the boxes and failures it writes go.
  std::vector<boost::thread> threads;
  threads.reserve(static_cast<size_t>(count));
  int status = ZRC_SUCCESS;
  for (int i = 0; i < count; ++i) {
    try {
      status = query(i, &boxes[i]);
      if (status != ZRC_SUCCESS) break;
      StartWorkerThread(&threads, ClSegmentWorker(i, &boxes[i], &work, &failures[i]));
    } catch (...) {
      // A failing query or a thread that cannot be started: finger i's failure.
      failures[i] = std::current_exception();
      break;
    }
  }
  for (boost::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return status;
}

}  // namespace

int RunFingerWork(int count, const FingerBoxQuery& query, const FingerWork& work) {
  if (count < 2 || Vlm::sys::GetProcessorCount() < 2) return RunSequential(count, query, work);
  return RunThreaded(count, query, work);
}
