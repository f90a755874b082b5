// Stand-in for the system library that holds the debugger output: appends
// every line it is given to the file named by VLM_TEST_DEBUG_OUTPUT.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void OutputDebugStringA(const char* text) {
  const char* path = std::getenv("VLM_TEST_DEBUG_OUTPUT");
  if (path == nullptr || text == nullptr) return;
  FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  std::fputs(text, file);
  std::fclose(file);
}
