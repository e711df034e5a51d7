// Where the pages of a scan go: a file per page (--batch), every page in one file of a format that
// holds several, or one page. A failed write ends the output: the pages written before it stay
// (a file of several pages is completed with them) and the failure is kept for the message.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "scan/PageFile.h"
#include "scan/ScanOptions.h"
#include "scan/ScanSession.h"

namespace km::tools {

class PageOutput {
 public:
  explicit PageOutput(const ScanOptions& options);
  ~PageOutput();
  PageOutput(const PageOutput&) = delete;
  PageOutput& operator=(const PageOutput&) = delete;

  // Checks before the scan that the output can take files; throws WriteError naming it.
  void Check() const;
  // Writes the page, `file` naming where it went; false when it failed (Failure()).
  bool Write(const ScannedPage& page, std::string& file);
  // Completes a file of several pages with the pages written; false when that failed.
  bool Finish();

  // Pages in files that are complete.
  int Written() const { return m_written; }
  // The first failure, if any.
  const std::optional<WriteError>& Failure() const { return m_failure; }

 private:
  const ScanOptions& m_options;
  std::unique_ptr<PageFile> m_file;
  int m_written = 0;
  std::optional<WriteError> m_failure;
};

// Writes a whole line to the standard output; the system's error number of a failed write
// (EPIPE when the reader has gone), else 0.
int WriteOutputLine(const std::string& line);

}  // namespace km::tools
