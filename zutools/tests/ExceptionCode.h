#pragma once
// The status code with which a call ends: the code of the ClException it
// throws, or 0; and the whole refusal: text, code, source and line.

#include <string>

#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

template <class Call>
int CodeOf(Call call) {
  try {
    call();
  } catch (const ClException& e) {
    return e.GetCode();
  }
  return ZRC_SUCCESS;
}

struct StRefusal {
  std::string text;  // the message after its first line
  int code = 0;
  std::string source;
  int line = 0;
};

// The exception call throws; code 0 when it throws none.
template <class Call>
StRefusal RefusalOf(Call call) {
  StRefusal r;
  try {
    call();
  } catch (const ClException& e) {
    const std::string message = e.GetMessage();
    r.text = message.substr(message.find('\n') + 1);
    r.code = e.GetCode();
    r.source = e.GetFile() != nullptr ? e.GetFile() : "";
    r.line = e.GetLine();
  }
  return r;
}
