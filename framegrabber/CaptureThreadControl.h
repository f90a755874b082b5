#pragma once
// What a channel needs of its capture thread: the state word that host
// threads write and the thread polls, and the join.

#include <cstdint>

namespace Vlm {
namespace pv {

class ClCaptureThreadControl {
 public:
  enum EState : int32_t { eStopped = 0, eRunning = 1, ePaused = 2 };

  virtual ~ClCaptureThreadControl() = default;
  virtual int32_t GetState() const = 0;
  virtual void SetState(int32_t state) = 0;
  // Sets the state to `to` only while it is `from` (one atomic step); true
  // when it did.
  virtual bool ChangeState(int32_t from, int32_t to) = 0;
  // Sets the state to stopped and waits for the thread's end; its exit code.
  virtual int32_t Join() = 0;
};

}  // namespace pv
}  // namespace Vlm
