#pragma once
// A stand-in capture thread for channel tests: the state word, a join that
// stops an optional worker, and a count of joins.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "framegrabber/CaptureThreadControl.h"
#include "framegrabber/KT10Channel.h"

class FakeCaptureThread : public Vlm::pv::ClCaptureThreadControl {
 public:
  explicit FakeCaptureThread(std::atomic<int>* joins) : m_pJoins(joins) {}
  ~FakeCaptureThread() override {
    if (m_worker.joinable()) m_worker.join();
  }
  int32_t GetState() const override { return m_state.load(); }
  void SetState(int32_t state) override { m_state = state; }
  bool ChangeState(int32_t from, int32_t to) override { return m_state.compare_exchange_strong(from, to); }
  int32_t Join() override {
    m_state = eStopped;
    if (m_worker.joinable()) m_worker.join();
    if (m_pJoins) ++*m_pJoins;
    return 0;
  }
  void Run(std::function<void()> work) { m_worker = std::thread(std::move(work)); }

 private:
  std::atomic<int32_t> m_state{ePaused};
  std::atomic<int>* m_pJoins;
  std::thread m_worker;
};

// A KT10 channel whose captures get a FakeCaptureThread running `work`.
class TestChannel : public Vlm::pv::ClKT10Channel {
 public:
  using ClKT10Channel::ClKT10Channel;
  ~TestChannel() override {
    try {
      StopCapture();
    } catch (...) {
    }
  }

  std::function<void(TestChannel&)> work;
  std::atomic<int> joins{0};
  int32_t hostRetryMilliseconds = kHostRetryMilliseconds;

 protected:
  int32_t HostRetryMilliseconds() const override { return hostRetryMilliseconds; }
  std::unique_ptr<Vlm::pv::ClCaptureThreadControl> CreateCaptureThread(const Vlm::pv::ClCaptureCallbacks&) override {
    auto thread = std::make_unique<FakeCaptureThread>(&joins);
    // Like a real capture loop, the work waits until the channel sets the
    // thread running.
    FakeCaptureThread* self = thread.get();
    if (work)
      thread->Run([this, self] {
        while (self->GetState() == Vlm::pv::ClCaptureThreadControl::ePaused)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (self->GetState() == Vlm::pv::ClCaptureThreadControl::eRunning) work(*this);
      });
    return thread;
  }
};
