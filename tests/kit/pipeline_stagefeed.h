// A scan queue fed by hand: messages put in on the test thread and read back through every
// fix-up stage, with what came out as short texts and the data bytes.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "kit/pipeline/SDKWriteDataQueueC.h"

namespace stagetest {

struct StageOutput {
  // "WS", "WD", "NP", "SD", "T<hex id>=<value>", "R<hex id>=<n>/<d>", "E<code>", and "D" for a run
  // of data messages.
  std::vector<std::string> events;
  std::vector<uint8_t> data;        // the data bytes, in order
  std::vector<uint32_t> blockSizes;  // each data message's size
};

struct StageFeed {
  SDKWriteDataQueueC q;

  StageFeed() {
    q.SetMaxPagesAhead(1000);
    q.SetMaxBytes(0xFFFFFFFFu);
  }
  ~StageFeed() {
    while (!q.IsEmpty()) delete q.SDKScanQueueC::GetBuffer(0, nullptr, 0);
  }

  void Start() { q.PutBuffer(new SDKMsgWindowStartC(1)); }
  void Long(uint16_t tag, int32_t value) { q.PutBuffer(new SDKMsgTagLongC(tag, value)); }
  void Rat(uint16_t tag, int32_t n, int32_t d) { q.PutBuffer(new SDKMsgTagRatC(tag, n, d)); }
  void Ascii(uint16_t tag, const std::string& text) { q.PutBuffer(new SDKMsgTagAsciiC(tag, text.c_str())); }
  // The bytes in data messages of at most `block` bytes, each with the plane number given.
  void Data(const std::vector<uint8_t>& bytes, size_t block = 4096, int32_t plane = 0) {
    for (size_t at = 0; at < bytes.size(); at += block) {
      const uint32_t n = static_cast<uint32_t>(std::min(block, bytes.size() - at));
      SDKMsgDataBaseC* msg = SDKNewDataMessage(n);
      msg->SetValue(plane);
      std::memcpy(msg->GetPtr(), bytes.data() + at, n);
      q.PutBuffer(msg);
    }
  }
  void Done() { q.PutBuffer(new SDKMsgWindowDoneC); }
  void NextPage() { q.PutBuffer(new SDKMsgNextPageC); }
  void ScanDone() { q.PutBuffer(new SDKMsgScanDoneC); }
  void Error(int32_t code) { q.PutBuffer(new SDKMsgErrorC(code)); }

  // Reads through the stages up to the batch's end (a scan done, or an error other than a batch
  // separator), which the caller must have put.
  StageOutput Drain() {
    StageOutput out;
    for (;;) {
      std::unique_ptr<SDKMsgC> m(q.GetBuffer(0, nullptr, 0));
      char text[48];
      switch (m->GetType()) {
        case SDK_MSG_WINDOW_START: out.events.push_back("WS"); break;
        case SDK_MSG_WINDOW_DONE: out.events.push_back("WD"); break;
        case SDK_MSG_NEXTPAGE: out.events.push_back("NP"); break;
        case SDK_MSG_SCAN_DONE: out.events.push_back("SD"); return out;
        case SDK_MSG_ERROR: {
          const int32_t code = static_cast<SDKMsgErrorC*>(m.get())->GetCode();
          out.events.push_back("E" + std::to_string(code));
          if (code != ZON_ERR_BATCHSEP) return out;
          break;
        }
        case SDK_MSG_TAG_LONG: {
          auto* t = static_cast<SDKMsgTagLongC*>(m.get());
          std::snprintf(text, sizeof text, "T%X=%d", t->GetTag(), t->GetValue());
          out.events.push_back(text);
          break;
        }
        case SDK_MSG_TAG_RAT: {
          auto* t = static_cast<SDKMsgTagRatC*>(m.get());
          std::snprintf(text, sizeof text, "R%X=%d/%d", t->GetTag(), t->GetNumerator(), t->GetDenominator());
          out.events.push_back(text);
          break;
        }
        case SDK_MSG_DATA: {
          auto* d = static_cast<SDKMsgDataBaseC*>(m.get());
          if (out.events.empty() || out.events.back() != "D") out.events.push_back("D");
          out.data.insert(out.data.end(), d->GetPtr(), d->GetPtr() + d->GetSize());
          out.blockSizes.push_back(d->GetSize());
          break;
        }
        default: out.events.push_back("?"); break;
      }
    }
  }

  // One uncompressed page: window start, its format tags, the data, window done, scan done.
  StageOutput Page(int32_t width, int32_t bits, int32_t samples, const std::vector<uint8_t>& bytes, size_t block,
                   const std::vector<std::pair<uint16_t, int32_t>>& extra = {}) {
    Start();
    Long(277, samples);
    Long(258, bits);
    Long(259, 1);
    Long(256, width);
    for (const auto& [tag, value] : extra) Long(tag, value);
    Data(bytes, block);
    Done();
    ScanDone();
    return Drain();
  }
};

// Bytes 0, 1, 2 ... with a seed.
inline std::vector<uint8_t> Ramp(size_t n, uint8_t seed = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13 + i / 7);
  return v;
}

}  // namespace stagetest
