#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <semaphore.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/LastError.h"
#include "testsupport/FailingAllocator.h"

namespace {

// The layer's four calls, either those linked into this program or those of
// the module loaded with dlopen.
struct StApi {
  void (*set)(uint32_t code);
  void (*setText)(uint32_t code, const char* text);
  uint32_t (*get)();
  bool (*format)(uint32_t code, char* out, size_t size);
};

bool LinkedFormat(uint32_t code, char* out, size_t size) {
  const std::string text = Vlm::sys::FormatSystemMessage(code);
  std::snprintf(out, size, "%s", text.c_str());
  return true;
}

const StApi kLinked = {Vlm::sys::SetLastError, Vlm::sys::SetLastErrorText, Vlm::sys::GetLastError, LinkedFormat};

// The module, loaded for the lifetime of the object.
class Module {
 public:
  Module() : m_handle(dlopen(LAST_ERROR_MODULE, RTLD_NOW | RTLD_LOCAL)) {
    if (m_handle == nullptr) return;
    m_api.set = reinterpret_cast<decltype(m_api.set)>(dlsym(m_handle, "ModuleSetLastError"));
    m_api.setText = reinterpret_cast<decltype(m_api.setText)>(dlsym(m_handle, "ModuleSetLastErrorText"));
    m_api.get = reinterpret_cast<decltype(m_api.get)>(dlsym(m_handle, "ModuleGetLastError"));
    m_api.format = reinterpret_cast<decltype(m_api.format)>(dlsym(m_handle, "ModuleFormatSystemMessage"));
  }
  ~Module() { Close(); }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool Loaded() const { return m_handle != nullptr && m_api.set && m_api.setText && m_api.get && m_api.format; }
  const StApi& Api() const { return m_api; }
  void Close() {
    if (m_handle != nullptr) dlclose(m_handle);
    m_handle = nullptr;
  }

 private:
  void* m_handle;
  StApi m_api{};
};

std::string SystemText(int code) {
  return std::strerror(code);
}

// What one thread does, and what it must then see.
struct StCase {
  uint32_t code;
  const char* text;   // nullptr: SetLastError
  bool bThenClear;    // SetLastError(code) after the text
  std::string sWant;  // FormatSystemMessage(code) afterwards
};

void RunThreads(const StApi& api) {
  const std::string longText(2000, 'x');
  const std::vector<StCase> cases = {
      {2, "text of the first thread\r\n", false, "text of the first thread\r\n"},
      {13, nullptr, false, SystemText(13)},
      {Vlm::sys::kErrorDynamicLoad, longText.c_str(), false, std::string(1023, 'x')},
      {5, "cleared again", true, SystemText(5)},
      {7, "", false, ""},
  };
  pthread_barrier_t barrier;
  ASSERT_EQ(pthread_barrier_init(&barrier, nullptr, static_cast<unsigned>(cases.size())), 0);
  std::vector<uint32_t> codes(cases.size());
  std::vector<std::string> texts(cases.size());
  std::vector<std::string> others(cases.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < cases.size(); ++i) {
    threads.emplace_back([&, i] {
      const StCase& c = cases[i];
      if (c.text != nullptr) {
        api.setText(c.code, c.text);
      } else {
        api.set(c.code);
      }
      if (c.bThenClear) api.set(c.code);
      // Every thread has stored its own before any reads.
      pthread_barrier_wait(&barrier);
      char buf[2048];
      codes[i] = api.get();
      texts[i] = api.format(c.code, buf, sizeof buf) ? buf : "(no text)";
      // Another code than the stored one gets the system's text.
      others[i] = api.format(22, buf, sizeof buf) ? buf : "(no text)";
    });
  }
  for (std::thread& t : threads) t.join();
  pthread_barrier_destroy(&barrier);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("thread " + std::to_string(i));
    EXPECT_EQ(codes[i], cases[i].code);
    EXPECT_EQ(texts[i], cases[i].sWant);
    EXPECT_EQ(others[i], SystemText(22));
  }
}

TEST(LastError, EachThreadSeesItsOwnCodeAndText) {
  Vlm::sys::SetLastErrorText(9, "the main thread's text");
  {
    SCOPED_TRACE("linked");
    RunThreads(kLinked);
  }
  Module module;
  ASSERT_TRUE(module.Loaded()) << dlerror();
  {
    SCOPED_TRACE("loaded module");
    RunThreads(module.Api());
  }
  EXPECT_EQ(Vlm::sys::GetLastError(), 9u);
  EXPECT_EQ(Vlm::sys::FormatSystemMessage(9), "the main thread's text");
}

// A fresh thread's first calls into the loaded module, with one allocation
// failing while they run.
struct StFreshThread {
  const StApi* pApi = nullptr;
  sem_t go;
  uint32_t code = 0;
  bool bFormatted = false;
  char formatted[256] = {};
  char text[256] = {};     // FormatSystemMessage once allocations succeed again
  char retried[256] = {};  // after a second text, allocations succeeding
};

constexpr const char* kGiven = "libExample.so: cannot open shared object file";

void* FreshThread(void* arg) {
  StFreshThread& r = *static_cast<StFreshThread*>(arg);
  while (sem_wait(&r.go) != 0) {
  }
  r.pApi->setText(Vlm::sys::kErrorDynamicLoad, kGiven);
  r.code = r.pApi->get();
  r.bFormatted = r.pApi->format(Vlm::sys::kErrorDynamicLoad, r.formatted, sizeof r.formatted);
  FailingAllocator::Disarm();
  r.pApi->format(Vlm::sys::kErrorDynamicLoad, r.text, sizeof r.text);
  r.pApi->setText(Vlm::sys::kErrorDynamicLoad, "second text");
  r.pApi->format(Vlm::sys::kErrorDynamicLoad, r.retried, sizeof r.retried);
  return nullptr;
}

// The thread is started unarmed; the count starts when it is let go.
void FreshThreadBody(void* record, void* context) {
  const long failAt = FailingAllocator::g_failAt;
  FailingAllocator::Disarm();
  StFreshThread& r = *static_cast<StFreshThread*>(record);
  r.pApi = static_cast<const StApi*>(context);
  sem_init(&r.go, 0, 0);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, FreshThread, &r) != 0) return;
  FailingAllocator::Arm(failAt, FailingAllocator::kC);
  sem_post(&r.go);
  pthread_join(thread, nullptr);
}

TEST(LastError, FailedAllocationsOnAFreshThreadNeverEndTheProcess) {
  if (!FailingAllocator::CanFailC()) GTEST_SKIP() << "the sanitizer runtime owns malloc";
  Module module;
  ASSERT_TRUE(module.Loaded()) << dlerror();
  const std::string systemText = SystemText(static_cast<int>(Vlm::sys::kErrorDynamicLoad));
  int dropped = 0;
  long failAt = 1;
  for (; failAt <= 64; ++failAt) {
    SCOPED_TRACE("allocation " + std::to_string(failAt));
    StFreshThread r;
    const FailingAllocator::StChild child = FailingAllocator::RunInChild(
        failAt, FailingAllocator::kC, 10, FreshThreadBody, const_cast<StApi*>(&module.Api()), &r, sizeof r);
    ASSERT_TRUE(child.bReported) << child.sWhat;
    EXPECT_EQ(r.code, Vlm::sys::kErrorDynamicLoad);
    EXPECT_EQ(r.retried, std::string("second text"));
    if (!child.bReached) {
      EXPECT_TRUE(r.bFormatted);
      EXPECT_EQ(r.text, std::string(kGiven));
      break;
    }
    if (r.text == systemText) {
      ++dropped;
    } else {
      EXPECT_EQ(r.text, std::string(kGiven));
    }
    if (r.bFormatted) {
      EXPECT_EQ(std::string(r.formatted), std::string(r.text));
    }
  }
  EXPECT_LE(failAt, 64) << "the allocations never ended";
  // The text's storage failed at one point at least.
  EXPECT_GE(dropped, 1);
}

// A thread that stored a text outlives the module: its exit must not call
// into the unloaded module, and nothing may keep the module loaded.
struct StOutlived {
  const StApi* pApi = nullptr;
  sem_t stored;
  sem_t unloaded;
  bool bUnloaded = false;
  bool bThreadExited = false;
};

void* OutlivingThread(void* arg) {
  StOutlived& r = *static_cast<StOutlived*>(arg);
  r.pApi->setText(Vlm::sys::kErrorDynamicLoad, "stored before the unload");
  sem_post(&r.stored);
  while (sem_wait(&r.unloaded) != 0) {
  }
  return nullptr;
}

void OutlivedBody(void* record, void*) {
  StOutlived& r = *static_cast<StOutlived*>(record);
  auto* module = new Module;
  if (!module->Loaded()) return;
  r.pApi = &module->Api();
  sem_init(&r.stored, 0, 0);
  sem_init(&r.unloaded, 0, 0);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, OutlivingThread, &r) != 0) return;
  while (sem_wait(&r.stored) != 0) {
  }
  module->Close();
  r.bUnloaded = dlopen(LAST_ERROR_MODULE, RTLD_NOW | RTLD_NOLOAD) == nullptr;
  sem_post(&r.unloaded);
  pthread_join(thread, nullptr);
  r.bThreadExited = true;
  delete module;
}

TEST(LastError, ThreadOutlivingTheModuleExitsCleanly) {
  StOutlived r;
  // In a child: the outliving thread's text stays allocated.
  const FailingAllocator::StChild child =
      FailingAllocator::RunInChild(0, FailingAllocator::kCxx, 10, OutlivedBody, nullptr, &r, sizeof r);
  ASSERT_TRUE(child.bReported) << child.sWhat;
  EXPECT_TRUE(r.bUnloaded);
  EXPECT_TRUE(r.bThreadExited);
}

}  // namespace
