// The system log of this platform (syslog) behind a small interface, so that the
// programs' event logger can be pointed at a recording sink in tests.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The three kinds of event, with the values of the Windows event types.
enum class EventType { Error = 1, Warning = 2, Information = 4 };

class EventLogSink {
 public:
  virtual ~EventLogSink() = default;
  // Opens the log under the source name; false when it cannot be opened.
  virtual bool Open(const std::u16string& source) = 0;
  virtual void Write(EventType type, uint32_t eventId, const std::u16string& message) = 0;
};

// syslog(3), facility LOG_USER, the source name as ident.  A line reads
// "event 8004010F: <message>"; errors go out as LOG_ERR, warnings as
// LOG_WARNING, information as LOG_INFO.
class SyslogSink : public EventLogSink {
 public:
  ~SyslogSink() override;
  bool Open(const std::u16string& source) override;
  void Write(EventType type, uint32_t eventId, const std::u16string& message) override;

 private:
  std::string FIdent;  // syslog keeps the pointer, so the text lives here
  bool FOpen = false;
};

}  // namespace platform
