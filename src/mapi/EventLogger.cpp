/*
 * Routes MAPI-layer event messages to a system-log sink, counting each by type. LogMessage
 * classifies the event ID, bumps the matching counter, opens the sink lazily and writes. A sink
 * that cannot be opened is tried again on the next message. ReportHResult formats a non-zero code
 * and logs it through the shared logger, which lives in a function-local slot that
 * SwapSharedEventLogger can replace.
 */
#include "mapi/EventLogger.h"

#include <cstdio>

#include "platform/ProgramInfo.h"

namespace mapi {
namespace {

std::unique_ptr<QMEventLogger>& SharedLoggerSlot() {
  static std::unique_ptr<QMEventLogger> logger;
  return logger;
}

}  // namespace

platform::EventType EventTypeOf(DWORD dwEvent) {
  // The shift leaves the top two bits: 0xC0000001 >> 30 is 3 (error) and 0x80000001 >> 30 is 2
  // (warning).
  switch (dwEvent >> 30) {
    case 3: return platform::EventType::Error;
    case 2: return platform::EventType::Warning;
    default: return platform::EventType::Information;
  }
}

QMEventLogger::QMEventLogger(std::unique_ptr<platform::EventLogSink> sink)
    : FSink(sink ? std::move(sink) : std::make_unique<platform::SyslogSink>()) {}

bool QMEventLogger::OpenEventSource() {
  if (FEventLogSource) return true;
  if (!FSink->Open(platform::ApplicationTitle())) return false;
  // The counters are not reset here: the event being logged is counted already.
  FEventLogSource = true;
  return true;
}

void QMEventLogger::LogMessage(const std::u16string& Message, DWORD dwEvent) {
  platform::EventType type = EventTypeOf(dwEvent);
  switch (type) {
    // Counting happens before the write, so messages the sink drops are still counted.
    case platform::EventType::Error: ++FEventCount.cError; break;
    case platform::EventType::Warning: ++FEventCount.cWarning; break;
    case platform::EventType::Information: ++FEventCount.cInformation; break;
  }
  try {
    if (OpenEventSource()) FSink->Write(type, dwEvent, Message);
  } catch (...) {
    // The log is best effort: a failing sink drops the message.
  }
}

QMEventLogger& SharedEventLogger() {
  std::unique_ptr<QMEventLogger>& logger = SharedLoggerSlot();
  if (!logger) logger = std::make_unique<QMEventLogger>();
  return *logger;
}

std::unique_ptr<QMEventLogger> SwapSharedEventLogger(std::unique_ptr<QMEventLogger> logger) {
  std::swap(SharedLoggerSlot(), logger);
  return logger;
}

HRESULT ReportHResult(HRESULT hr) {
  if (hr == S_OK) return hr;
  char code[16];
  // An unsigned 32-bit value printed with %08X is exactly eight digits, which the next line
  // copies; 0x1F becomes "0000001F".
  std::snprintf(code, sizeof code, "%08X", static_cast<uint32_t>(hr));
  SharedEventLogger().LogMessage(u"Error/Warning/Information. Returned CODE is: " +
                                     std::u16string(code, code + 8),
                                 static_cast<DWORD>(hr));
  return hr;
}

}  // namespace mapi
