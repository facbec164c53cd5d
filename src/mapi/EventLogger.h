// The event logger of the MAPI layer: failure codes of the reporting
// operations go to the system log.  The event type follows the top two bits of
// the event ID: 11 error, 10 warning, 00 and 01 information.
#pragma once

#include <memory>
#include <string>

#include "mapi/MapiDefs.h"
#include "platform/EventLog.h"

namespace mapi {

struct _EDKEventCount {
  ULONG cError = 0;
  ULONG cWarning = 0;
  ULONG cInformation = 0;
};

class QMEventLogger {
 public:
  // Writes through `sink` (syslog when none is given).  The source name is the
  // application title, taken when the source is first opened.
  explicit QMEventLogger(std::unique_ptr<platform::EventLogSink> sink = nullptr);
  QMEventLogger(const QMEventLogger&) = delete;
  QMEventLogger& operator=(const QMEventLogger&) = delete;

  // Counts the event, then writes it when the source is (or can now be) opened;
  // otherwise the message is dropped.  Never throws.
  void LogMessage(const std::u16string& Message, DWORD dwEvent);

  ULONG Errors() const { return FEventCount.cError; }
  ULONG Warnings() const { return FEventCount.cWarning; }
  ULONG Informations() const { return FEventCount.cInformation; }

 private:
  bool OpenEventSource();

  std::unique_ptr<platform::EventLogSink> FSink;
  bool FEventLogSource = false;
  _EDKEventCount FEventCount;
};

// The event type of an event ID.
platform::EventType EventTypeOf(DWORD dwEvent);

// The layer's logger, created on first use.
QMEventLogger& SharedEventLogger();
// Replaces the shared logger (tests); returns the previous one (may be null).
std::unique_ptr<QMEventLogger> SwapSharedEventLogger(std::unique_ptr<QMEventLogger> logger);

// Logs a non-zero code ("Error/Warning/Information. Returned CODE is: " and the
// code as eight upper-case hexadecimal digits, with the code as event ID) and
// returns it; 0 is returned at once.
HRESULT ReportHResult(HRESULT hr);

}  // namespace mapi
