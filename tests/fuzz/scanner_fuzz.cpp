// The scanner's answers: each input is a list of changes to the simulated KM-310's answers
// (sense data, data-in bytes such as inquiry and mode pages or reports, the count of bytes a
// read moved, the status), each for the Nth command of an operation code. With them in place
// the started driver scans one small page, or a further driver starts (its inquiry, mode pages
// and capability page). The scanner is reset and the batch ended after each input.
//
// Input: a byte (0x01: a start instead of a scan: one byte of the 256 chooses it, as a start
// whose answers were changed costs two, the further driver's and the kept one's again, and a
// mutation of a start input keeps it a start only once in kKeepStarts, else it becomes a scan
// with the same changes, support/CostlyModes.h; any other: the scan), then per change: the
// operation code's row in kOpcodes, the data type code to match (0xFF: any), the occurrence
// (1-8), the kind of change and its arguments (Sense: 18 bytes; Patch: a 2-byte offset, a length
// byte and the bytes; Fill, Length, Status, Aborted: 4 bytes).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devsim/Sense.h"
#include "devsim/Target.h"
#include "kit/base/ZonCodes.h"
#include "scan/DriverHost.h"
#include "support/CostlyModes.h"
#include "support/FuzzRig.h"
#include "support/InputReader.h"
#include "support/Transcript.h"

namespace {

// The operation codes the driver sends.
constexpr uint8_t kOpcodes[] = {0x00, 0x03, 0x12, 0x15, 0x16, 0x17, 0x1B, 0x1C, 0x24, 0x28, 0x2A,
                                0x31, 0xC3, 0xC4, 0xC6, 0xD5, 0xD6, 0xD8, 0xE2, 0xE3, 0xFF};

enum class Change : uint8_t { Sense, Patch, Fill, Length, Status, Aborted, Count };

struct Rule {
  uint8_t opcode = 0;
  int16_t dataType = -1;  // READ and SEND: the data type code (byte 2), or any
  uint32_t occurrence = 1;
  uint32_t seen = 0;
  Change change = Change::Sense;
  km::devsim::SenseBlock sense{};
  uint16_t offset = 0;
  std::vector<uint8_t> bytes;
  uint32_t number = 0;
};

constexpr int kMaxRules = 16;

Rule ReadRule(km::fuzz::InputReader& in) {
  Rule rule;
  rule.opcode = kOpcodes[in.Byte() % sizeof kOpcodes];
  if (const uint8_t type = in.Byte(); type != 0xFF) rule.dataType = type;
  rule.occurrence = 1u + in.Byte() % 8u;
  rule.change = static_cast<Change>(in.Byte() % static_cast<uint8_t>(Change::Count));
  switch (rule.change) {
    case Change::Sense:
      for (uint8_t& b : rule.sense) b = in.Byte();
      break;
    case Change::Patch:
      rule.offset = in.U16();
      rule.bytes = in.Bytes(in.Byte() % 64u + 1u);
      break;
    case Change::Fill:
    case Change::Status:
    case Change::Aborted:
    case Change::Length:
      rule.number = in.U32();
      break;
    case Change::Count:
      break;
  }
  return rule;
}

void Apply(Rule& rule, const uint8_t* cdb, size_t cdbLength, uint8_t* data, uint32_t dataLength,
           km::devsim::Direction direction, km::devsim::ExecResult& result) {
  if (cdbLength == 0 || cdb[0] != rule.opcode) return;
  if (rule.dataType >= 0 && (cdbLength < 3 || cdb[2] != rule.dataType)) return;
  if (++rule.seen != rule.occurrence) return;
  const bool dataIn = direction == km::devsim::Direction::In && data;
  switch (rule.change) {
    case Change::Sense:
      result.status = km::devsim::scsi_status::kCheckCondition;
      result.sense = rule.sense;
      break;
    case Change::Patch:
      // An input that ends early leaves a patch without bytes: nothing to copy.
      if (dataIn && rule.offset < dataLength && !rule.bytes.empty()) {
        const size_t n = std::min<size_t>(rule.bytes.size(), dataLength - rule.offset);
        std::memcpy(data + rule.offset, rule.bytes.data(), n);
        result.transferred = std::max<uint32_t>(result.transferred, static_cast<uint32_t>(rule.offset + n));
      }
      break;
    case Change::Fill:
      if (dataIn) std::memset(data, static_cast<int>(rule.number & 0xFF), dataLength);
      break;
    case Change::Length:
      result.transferred = dataLength == 0 ? 0 : rule.number % (dataLength + 1);
      break;
    case Change::Status:
      result.status = static_cast<uint8_t>(rule.number);
      break;
    case Change::Aborted:
      result.aborted = (rule.number & 1) != 0;
      result.timedOut = (rule.number & 2) != 0;
      if (result.aborted || result.timedOut) result.status = km::devsim::scsi_status::kCheckCondition;
      break;
    case Change::Count:
      break;
  }
}

// The input's changes to the scanner's answers, read afresh for every run (a rule counts the
// commands it has seen).
std::vector<Rule> ReadRules(const uint8_t* data, size_t size) {
  km::fuzz::InputReader in(data, size);
  in.Byte();
  std::vector<Rule> rules;
  while (rules.size() < kMaxRules && in.More()) rules.push_back(ReadRule(in));
  return rules;
}

// The INQUIRY command: the driver keeps its answers (the scanner's identity, its capabilities
// page) from one batch to the next.
constexpr uint8_t kInquiry = 0x12;

// Which of the input's answers were given.
struct Applied {
  bool any = false;
  bool inquiry = false;  // INQUIRY data other than the scanner's own
};

// The input's answers in place of the scanner's own while `run` runs.
template <class Body>
Applied WithRules(km::fuzz::FuzzRig& rig, const uint8_t* data, size_t size, Body run) {
  std::vector<Rule> rules = ReadRules(data, size);
  Applied applied;
  std::vector<uint8_t> own;
  rig.Scanner().SetAnswerHook([&rules, &applied, &own](const uint8_t* cdb, size_t cdbLength, uint8_t* bytes,
                                                       uint32_t length, km::devsim::Direction direction,
                                                       km::devsim::ExecResult& result) {
    const bool inquiry = cdbLength > 0 && cdb[0] == kInquiry && direction == km::devsim::Direction::In && bytes;
    const uint32_t ownTransferred = result.transferred;
    if (inquiry) own.assign(bytes, bytes + length);
    for (Rule& rule : rules) {
      Apply(rule, cdb, cdbLength, bytes, length, direction, result);
      if (rule.seen == rule.occurrence) applied.any = true;
    }
    if (inquiry && (result.transferred != ownTransferred || !std::equal(own.begin(), own.end(), bytes)))
      applied.inquiry = true;
  });
  run();
  rig.Scanner().SetAnswerHook({});
  return applied;
}

// The scan with the input's answers on the kept started instance, with the scanner as it was
// attached, then put back. The data of an INQUIRY stays with the instance (a batch start checks
// the settings against the capabilities it kept before it asks the scanner again): after other
// data than the scanner's own, that instance is replaced. (An INQUIRY that fails leaves what the
// driver kept as it was.)
void ScanWithRules(km::fuzz::FuzzRig& rig, bool fresh, const uint8_t* data, size_t size,
                   km::fuzz::Transcript* transcript) {
  const km::tools::DriverHost& host = fresh ? rig.ReplaceStarted() : rig.Started();
  rig.Scanner().Reset();
  km::fuzz::InputChanges left;
  const Applied applied = WithRules(rig, data, size, [&] { left = rig.ScanOnePage(host, transcript); });
  rig.Reset(left);
  if (applied.inquiry) {
    rig.Count("started instance replaced: other INQUIRY data");
    rig.ReplaceStarted();
  }
}

// A further driver's start with the input's answers. A start that met none of them went as the
// kept instance's start did: that instance is kept in its place; any other is closed, and the
// next input starts the kept instance anew.
void StartWithRules(km::fuzz::FuzzRig& rig, const uint8_t* data, size_t size) {
  std::unique_ptr<km::tools::DriverHost> host;
  const bool applied = WithRules(rig, data, size, [&] { host = rig.StartFurther(); }).any;
  if (host && !applied) {
    rig.Count("further instance adopted");
    rig.AdoptStarted(std::move(host));
  } else if (host) {
    host->Close();
  }
  rig.Scanner().Reset();
}

constexpr uint8_t kStartMode = 0x01;
// Of the mutations of a costly input (a start, or a scan that may change INQUIRY data), those that
// stay one.
constexpr unsigned int kKeepStarts = 8;

// Where the input's rules that may give INQUIRY other data (a patch, a fill or a length of its
// data) name their operation code.
std::vector<size_t> InquiryDataRules(const uint8_t* data, size_t size) {
  km::fuzz::InputReader in(data, size);
  in.Byte();
  std::vector<size_t> at;
  for (int n = 0; n < kMaxRules && in.More(); ++n) {
    const size_t opcodeAt = in.At();
    const Rule rule = ReadRule(in);
    if (rule.opcode == kInquiry &&
        (rule.change == Change::Patch || rule.change == Change::Fill || rule.change == Change::Length))
      at.push_back(opcodeAt);
  }
  return at;
}

}  // namespace

// Costly inputs: a start, and a scan that may give INQUIRY other data, which costs a new instance
// (ScanWithRules); such scans open paths enough that the fuzzer would soon spend most of its time
// on them. A cheap one is a scan whose rules name the next operation code of the list in place of
// INQUIRY.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  return km::fuzz::MutateKeepingCostlyModesRare(
      data, size, maxSize, seed, kKeepStarts,
      [](const uint8_t* input, size_t length) {
        return input[0] == kStartMode || !InquiryDataRules(input, length).empty();
      },
      [](uint8_t* input, size_t length) {
        if (input[0] == kStartMode) input[0] = 0;
        for (const size_t at : InquiryDataRules(input, length)) input[at] = static_cast<uint8_t>(input[at] + 1);
      });
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  km::fuzz::FuzzRig::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  km::fuzz::FuzzRig& rig = km::fuzz::FuzzRig::Get();
  const uint8_t mode = size > 0 ? data[0] : 0;
  rig.Count("inputs");
  if (mode == kStartMode) {
    // A start: on an instance of its own.
    rig.Count("inputs: start");
    StartWithRules(rig, data, size);
    return 0;
  }
  if (!km::fuzz::CheckMode()) {
    ScanWithRules(rig, false, data, size, nullptr);
    return 0;
  }
  // The check mode: the same scan on the kept started instance and on a new one (kept after).
  auto runOn = [&](bool fresh) {
    km::fuzz::Transcript transcript;
    ScanWithRules(rig, fresh, data, size, &transcript);
    return transcript;
  };
  km::fuzz::CheckReuse("scanner", [&] { return runOn(false); }, [&] { return runOn(true); });
  return 0;
}
