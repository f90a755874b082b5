// Passes its arguments to the frame grabber's debug logger, then a null text
// and a formatted text, which the logger drops.
#include <cstdarg>

#include "framegrabber/DebugLogger.h"

namespace {

void Formatted(Vlm::pv::CLogger& logger, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  logger.OutputFormatted(format, arguments);
  va_end(arguments);
}

}  // namespace

int main(int argc, char** argv) {
  Vlm::pv::CDebugLogger logger;
  Vlm::pv::CLogger& base = logger;
  for (int i = 1; i < argc; ++i) base.Output(argv[i]);
  base.Output(nullptr);
  Formatted(base, "formatted %d", 7);
  return 0;
}
