#include "scan/PageOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "scan/ScanSignals.h"

namespace km::tools {
namespace {

// Blocks in turn between the scan and the writing thread: enough that the scan seldom waits for
// one, few enough that a slow output holds back the scan (whose driver keeps the pages meanwhile)
// rather than the memory.
constexpr size_t kBlocks = 8;

// A block goes to the writing thread once the next request of the driver may not fit in it.
constexpr size_t kLargestRequest = ScanSession::kBlockSize;

}  // namespace

PageOutput::PageOutput(const ScanOptions& options) : m_options(options) {}

PageOutput::~PageOutput() {
  DropPage();
  if (m_thread.joinable()) {
    Post({Job::Quit});
    m_thread.join();
  }
}

void PageOutput::Check() const {
  if (m_options.batch) {
    // Every file of the batch goes to the folder of the first one.
    CheckWritable(BatchFileName(m_options.batchPattern, m_options.batchStart));
    return;
  }
  CheckWritable(m_options.output.empty() ? "-" : m_options.output);
}

PageFile& PageOutput::FileFor(int32_t index, std::string& file) {
  if (m_options.batch) {
    file = BatchFileName(m_options.batchPattern, m_options.batchStart + index - 1);
    m_file = std::make_unique<PageFile>(file, m_options.write, true);
    return *m_file;
  }
  file = m_options.output.empty() ? "-" : m_options.output;
  if (!m_file) m_file = std::make_unique<PageFile>(file, m_options.write);
  return *m_file;
}

bool PageOutput::Write(const ScannedPage& page, std::string& file) {
  if (m_failure || m_writing) return false;
  try {
    FileFor(page.index, file).Add(page.image);
    return PageDone();
  } catch (const WriteError& e) {
    m_failure = e;
    if (m_options.batch) m_file.reset();
    return false;
  }
}

bool PageOutput::PageDone() {
  if (m_options.batch) {
    m_file->Commit();
    m_file.reset();
    NoteWrittenPages(++m_written);
    return true;
  }
  return HoldsManyPages(m_options.write.format) || Finish();
}

bool PageOutput::BeginPage(const ScannedPage& page, const PageLayout& layout) {
  if (m_failure || m_writing) return false;
  if (!m_thread.joinable()) {
    static_assert(kBlocks * kBlockBytes >= kMappedPageBytes);
    // The blocks are one region (a huge page where the system gives them): a fault of its own
    // for every 4 KB of fresh memory costs more than the bytes it brings.
    m_blockMemory.resize(kBlocks * kBlockBytes);
    for (size_t i = 0; i < kBlocks; ++i) m_free.push_back(kBlocks - 1 - i);
    // The thread starts with the stop signals held, and keeps them so: they reach the scan.
    const HeldSignals held;
    m_thread = std::thread([this] { WriterLoop(); });
  }
  m_shape = PageImage{};
  m_shape.width = layout.width;
  m_shape.height = layout.height;
  m_shape.samples = layout.samples;
  m_shape.bits = layout.bits;
  m_shape.minIsWhite = layout.minIsWhite;
  m_shape.xDpi = layout.xDpi;
  m_shape.yDpi = layout.yDpi;
  m_reversedBits = layout.reversedBits;
  m_index = page.index;
  m_height = 0;
  m_partRow.assign(m_shape.Stride(), 0);
  m_partFill = 0;
  FileFor(page.index, m_fileName);
  {
    const std::lock_guard lock(m_mutex);
    m_pageFailed = false;
  }
  m_writing = true;
  Post({Job::Begin});
  return true;
}

uint8_t* PageOutput::Block(size_t& size) {
  if (!m_haveBlock) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_free.empty(); });
    m_block = m_free.back();
    m_free.pop_back();
    m_fill = 0;
    m_haveBlock = true;
  }
  size = kBlockBytes - m_fill;
  return m_blockMemory.data() + kBlockBytes * m_block + m_fill;
}

void PageOutput::Filled(size_t count) {
  m_fill += count;
  if (kBlockBytes - m_fill < kLargestRequest) SendBlock();
}

void PageOutput::SendBlock() {
  if (!m_haveBlock) return;
  m_haveBlock = false;
  if (m_fill == 0) {
    const std::lock_guard lock(m_mutex);
    m_free.push_back(m_block);
    return;
  }
  Post({Job::Bytes, m_block, m_fill});
}

bool PageOutput::Failed() const {
  const std::lock_guard lock(m_mutex);
  return m_pageFailed;
}

bool PageOutput::EndPage(ScannedPage& page, std::string& file) {
  if (!m_writing) return false;
  SendBlock();
  Post({Job::End});
  WaitIdle();
  m_writing = false;
  file = m_fileName;
  if (m_pageFailed) {
    if (m_options.batch) m_file.reset();
    return false;
  }
  page.image = m_shape;
  page.image.height = m_height;
  try {
    return PageDone();
  } catch (const WriteError& e) {
    m_failure = e;
    if (m_options.batch) m_file.reset();
    return false;
  }
}

void PageOutput::DropPage() {
  if (!m_writing) return;
  SendBlock();
  Post({Job::Drop});
  WaitIdle();
  m_writing = false;
  if (m_options.batch) m_file.reset();
}

bool PageOutput::Finish() {
  if (m_writing) DropPage();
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

void PageOutput::Post(const Job& job) {
  {
    const std::lock_guard lock(m_mutex);
    m_jobs.push_back(job);
  }
  m_changed.notify_all();
}

void PageOutput::WaitIdle() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void PageOutput::WriterLoop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return !m_jobs.empty(); });
      job = m_jobs.front();
      m_jobs.pop_front();
      m_busy = true;
    }
    if (job.kind != Job::Quit) Take(job);
    {
      const std::lock_guard lock(m_mutex);
      m_busy = false;
      if (job.kind == Job::Bytes) m_free.push_back(job.block);
    }
    m_changed.notify_all();
    if (job.kind == Job::Quit) return;
  }
}

// On the writing thread. The page's file and shape are the scanning thread's until the page's
// jobs are done: it waits for them before it looks again.
void PageOutput::Take(const Job& job) {
  bool failed = false;
  {
    const std::lock_guard lock(m_mutex);
    failed = m_pageFailed;
  }
  if (job.kind == Job::Drop) {
    try {
      m_file->DropPage();
    } catch (const std::exception&) {
      // Dropping a page discards it: nothing more can go wrong that anyone would be told.
    }
    return;
  }
  if (failed) return;
  try {
    switch (job.kind) {
      case Job::Begin:
        m_file->BeginPage(m_shape);
        break;
      case Job::Bytes: {
        uint8_t* data = m_blockMemory.data() + kBlockBytes * job.block;
        if (m_reversedBits) ReverseBits(data, job.size);
        Feed(data, job.size);
        break;
      }
      case Job::End:
        // A row the page's data ends in the middle of is not the page's.
        m_height = m_file->EndPage();
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    const auto* write = dynamic_cast<const WriteError*>(&e);
    const std::lock_guard lock(m_mutex);
    if (!m_failure) m_failure = write ? *write : WriteError("cannot write " + m_fileName + ": " + e.what(), 0);
    m_pageFailed = true;
  }
}

void PageOutput::Feed(const uint8_t* data, size_t size) {
  const size_t stride = m_partRow.size();
  if (stride == 0) return;
  if (m_partFill > 0) {
    const size_t n = std::min(stride - m_partFill, size);
    std::memcpy(m_partRow.data() + m_partFill, data, n);
    m_partFill += n;
    data += n;
    size -= n;
    if (m_partFill < stride) return;
    m_partFill = 0;
    m_file->AddRows(m_partRow.data(), 1);
  }
  if (const size_t rows = size / stride; rows > 0) {
    m_file->AddRows(data, static_cast<uint32_t>(rows));
    data += rows * stride;
    size -= rows * stride;
  }
  if (size > 0) {
    std::memcpy(m_partRow.data(), data, size);
    m_partFill = size;
  }
}

int WriteOutputLine(const std::string& line) {
  return WriteAll(STDOUT_FILENO, line.data(), line.size()) ? 0 : errno;
}

}  // namespace km::tools
