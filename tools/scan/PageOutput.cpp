#include "scan/PageOutput.h"

#include <unistd.h>

#include <cerrno>

namespace km::tools {

PageOutput::PageOutput(const ScanOptions& options) : m_options(options) {}

PageOutput::~PageOutput() = default;

void PageOutput::Check() const {
  if (m_options.batch) {
    // Every file of the batch goes to the folder of the first one.
    CheckWritable(BatchFileName(m_options.batchPattern, m_options.batchStart));
    return;
  }
  CheckWritable(m_options.output.empty() ? "-" : m_options.output);
}

bool PageOutput::Write(const ScannedPage& page, std::string& file) {
  if (m_failure) return false;
  try {
    if (m_options.batch) {
      file = BatchFileName(m_options.batchPattern, m_options.batchStart + page.index - 1);
      PageFile one(file, m_options.write, true);
      one.Add(page.image);
      one.Commit();
      NoteWrittenPages(++m_written);
      return true;
    }
    file = m_options.output.empty() ? "-" : m_options.output;
    if (!m_file) m_file = std::make_unique<PageFile>(file, m_options.write);
    m_file->Add(page.image);
    return HoldsManyPages(m_options.write.format) || Finish();
  } catch (const WriteError& e) {
    m_failure = e;
    return false;
  }
}

bool PageOutput::Finish() {
  if (!m_file) return !m_failure;
  const bool kept = !m_failure;
  try {
    // After a failed page the pages before it are still a file of their own.
    if (m_file->PageCount() > 0) {
      const int pages = m_file->PageCount();
      m_file->Commit();
      m_written += pages;
      NoteWrittenPages(m_written);
    }
  } catch (const WriteError& e) {
    if (!m_failure) m_failure = e;
  }
  m_file.reset();
  return kept && !m_failure;
}

int WriteOutputLine(const std::string& line) {
  return WriteAll(STDOUT_FILENO, line.data(), line.size()) ? 0 : errno;
}

}  // namespace km::tools
