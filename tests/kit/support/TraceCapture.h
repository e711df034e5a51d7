// The process's trace switched on for every category while the object lives, its lines captured.
// The trace reads its settings from the kit settings file when it starts, so the capture writes
// them into the current root (the test's own: make the root first) and starts the trace again;
// at its end it ends the trace, which the next line starts afresh from the settings then found.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTrace.h"

namespace kittest {

class TraceCaptureC {
 public:
  TraceCaptureC() {
    SDKTrace().End();
    SDKIniWriteString("Scanner", "SDKDebug", "-2");  // every line, category 0 too
    SDKTrace().Restart();
    SDKTrace().SetDebugOutput([this](const char* text) {
      std::lock_guard<std::mutex> hold(m_lock);
      m_text += text;
    });
    SDKTrace().IsOn(SDK_TRACE_ALL);  // the trace's first line is not the test's
    Take();
  }
  ~TraceCaptureC() {
    SDKTrace().End();
    SDKTrace().SetDebugOutput(nullptr);
    SDKIniWriteString("Scanner", "SDKDebug", "0");
    SDKTrace().Restart();
  }
  TraceCaptureC(const TraceCaptureC&) = delete;
  TraceCaptureC& operator=(const TraceCaptureC&) = delete;

  // The message parts of the lines written since the last call (after "%4d.%03d t%-5x %-9s ").
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = m_text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(Message(m_text.substr(start, end - start)));
    m_text.erase(0, start);
    return lines;
  }
  // How many lines since the last Take hold the text.
  size_t Count(const std::string& text) {
    size_t n = 0;
    for (const std::string& line : Take()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  // A line without its time, thread and category (the thread id may be wider than its field).
  static std::string Message(const std::string& line) {
    const size_t thread = line.find(" t");
    const size_t afterThread = thread == std::string::npos ? std::string::npos : line.find(' ', thread + 2);
    const size_t category = afterThread == std::string::npos ? std::string::npos
                                                             : line.find_first_not_of(' ', afterThread);
    if (category == std::string::npos) return std::string();
    const size_t categoryEnd = line.find(' ', category);
    const size_t message = std::max(category + 10, categoryEnd == std::string::npos ? line.size() : categoryEnd + 1);
    return message < line.size() ? line.substr(message) : std::string();
  }

  std::mutex m_lock;
  std::string m_text;
};

}  // namespace kittest
