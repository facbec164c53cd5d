/*
 * Sends events to syslog. Open keeps the source name as a UTF-8 ident and opens the log, Write
 * maps the event type to a priority and the message to UTF-8, and the destructor closes the log
 * only when Open ran.
 */
#include "platform/EventLog.h"

#include <syslog.h>

#include <cstdio>

#include "platform/Charset.h"

namespace platform {

SyslogSink::~SyslogSink() {
  if (FOpen) closelog();
}

bool SyslogSink::Open(const std::u16string& source) {
  FIdent = Utf16ToUtf8(source);
  openlog(FIdent.c_str(), LOG_PID, LOG_USER);
  FOpen = true;
  return true;
}

void SyslogSink::Write(EventType type, uint32_t eventId, const std::u16string& message) {
  int priority = type == EventType::Error     ? LOG_ERR
                 : type == EventType::Warning ? LOG_WARNING
                                              : LOG_INFO;
  syslog(LOG_USER | priority, "event %08X: %s", eventId, Utf16ToUtf8(message).c_str());
}

}  // namespace platform
