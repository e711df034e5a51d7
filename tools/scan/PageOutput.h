// Where the pages of a scan go: a file per page (--batch), every page in one file of a format that
// holds several, or one page. A failed write ends the output: the pages written before it stay
// (a file of several pages is completed with them) and the failure is kept for the message.
//
// A page goes to its file as its blocks arrive: the scan reads each block into room the output
// gives (Block, Filled), and a thread of the output's own takes the blocks as rows and encodes
// and writes them while the scan goes on. The file is completed (synced, renamed, or given to an
// output written in place) on the scan's thread, once the page's last rows are written, so the
// stop signals find it there as they did. The writing thread never takes a stop signal.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scan/PageFile.h"
#include "scan/ScanOptions.h"
#include "scan/ScanSession.h"

namespace km::tools {

class PageOutput {
 public:
  explicit PageOutput(const ScanOptions& options);
  ~PageOutput();  // a page begun is dropped
  PageOutput(const PageOutput&) = delete;
  PageOutput& operator=(const PageOutput&) = delete;

  // Checks before the scan that the output can take files; throws WriteError naming it.
  void Check() const;
  // Writes a page taken whole, `file` naming where it went; false when it failed (Failure()).
  bool Write(const ScannedPage& page, std::string& file);

  // A page written as its blocks arrive. BeginPage with the page begun (its index) and its
  // uncompressed layout from its tags; false when the output has failed. Block gives room for
  // the page's next bytes (`size` set to how many fit), Filled says how many were read there.
  // EndPage once the page's last bytes are in: waits until its rows are written, completes its
  // file, names it in `file` and gives page.image the page's shape (its rows stay empty); false
  // when the page could not be written. DropPage for a page that failed or was cancelled part-way:
  // nothing of it stays.
  bool BeginPage(const ScannedPage& page, const PageLayout& layout);
  uint8_t* Block(size_t& size);
  void Filled(size_t count);
  bool EndPage(ScannedPage& page, std::string& file);
  void DropPage();
  // Whether a write of the page begun has failed (its scan may stop early).
  bool Failed() const;

  // Completes a file of several pages with the pages written; false when that failed.
  bool Finish();

  // Pages in files that are complete.
  int Written() const { return m_written; }
  // The first failure, if any.
  const std::optional<WriteError>& Failure() const { return m_failure; }

  // The bytes of a block the scan reads into: a few of them in turn.
  static constexpr size_t kBlockBytes = size_t{256} << 10;

 private:
  // What the writing thread is asked: begin a page, write the bytes of a block, end or drop it.
  struct Job {
    enum Kind { Begin, Bytes, End, Drop, Quit } kind;
    size_t block = 0;  // Bytes: the block and its count of bytes
    size_t size = 0;
  };
  void Post(const Job& job);
  // Waits until the writing thread has done every job posted.
  void WaitIdle();
  void WriterLoop();
  void Take(const Job& job);
  // The bytes of a block as rows, a row split between blocks joined first.
  void Feed(const uint8_t* data, size_t size);
  // Hands the block filled to the writing thread and takes a free one.
  void SendBlock();
  PageFile& FileFor(int32_t index, std::string& file);
  // A page in its file: its file completed where each page has one; throws WriteError.
  bool PageDone();

  const ScanOptions& m_options;
  std::unique_ptr<PageFile> m_file;  // every page's, or (--batch) the page being written's
  std::string m_fileName;
  int m_written = 0;
  std::optional<WriteError> m_failure;

  // The page being written. The scanning thread sets it up before BeginPage's job is posted and
  // reads it after the writing thread has done the page's jobs.
  PageImage m_shape;
  int32_t m_index = 0;
  bool m_writing = false;  // a page is begun
  bool m_reversedBits = false;  // its bytes come with their bits in reverse order
  uint32_t m_height = 0;   // its rows written, once it has ended
  std::vector<uint8_t> m_partRow;  // a row begun in one block and ended in the next
  size_t m_partFill = 0;

  // The blocks, the jobs and the thread. m_block is the scanning thread's block, filled to m_fill;
  // a block freed is the next one taken, so a small page keeps to a few.
  PageBytes m_blockMemory;  // the blocks, kBlockBytes each
  std::vector<size_t> m_free;
  size_t m_block = 0;
  size_t m_fill = 0;
  bool m_haveBlock = false;
  std::deque<Job> m_jobs;
  bool m_busy = false;  // the writing thread is doing a job
  bool m_pageFailed = false;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::thread m_thread;
};

// Writes a whole line to the standard output; the system's error number of a failed write
// (EPIPE when the reader has gone), else 0.
int WriteOutputLine(const std::string& line);

}  // namespace km::tools
