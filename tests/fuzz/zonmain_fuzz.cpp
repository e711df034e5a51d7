// ZonMain message sequences from a host: each input is a list of requests sent to the opened or
// to the started instance. Input: one byte, the instance: bit 0 the started one (else the opened
// one); the byte 0x0E or 0x0F: the same instances, whose requests may also start and end them
// (ZON_DRV_SDRIVER and ZON_DRV_EDRIVER): the maker's virtual scanner serves one started driver,
// so the kept started instance is released before the opened one starts, and an instance the
// input started or ended is replaced after it. Then per request the request's row in kRequests
// (a byte), the first parameter's low and high halves (2 + 2 bytes), and what the request's
// second parameter needs (a 4-byte value, 8 bytes, or a text: a length byte and the text). Every
// address the driver is given is a buffer this target owns, of exactly the size the request
// states, so a write past it is the driver's fault.
//
// The kept instances are put back after each input (FuzzRig::Reset). An input that starts or ends
// an instance costs several others: a mutation keeps it so only once in kKeepStartsOrEnds, and
// otherwise sends the same requests in the plain mode of the same instance (support/CostlyModes.h).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "support/CostlyModes.h"
#include "support/FuzzRig.h"
#include "support/InputReader.h"
#include "support/SavedSettings.h"
#include "support/Transcript.h"

namespace {

// What the second parameter of a request is.
enum class Param : uint8_t {
  None,        // nothing
  Value,       // a number
  Out8,        // a number or a rational the driver writes: 8 bytes
  OutText,     // a text of the stated length (the high half of the first parameter)
  ChoiceText,  // a choice's text, of the length the driver gave for it
  InText,      // a text the driver reads
  InRational,  // a rational the driver reads: 8 bytes
  OutString,   // an error text (128 bytes, as the host's buffer has no stated size)
  OutLong,     // an extended error text of the length the driver asks for
  Counters,    // the counters' text of the stated length (the low half of the first parameter)
  Data,        // a block of image data of the stated length (the low half of the first parameter)
  Record,      // a next-element record: four handles
  OutRecord,   // the next-element record the driver copies out
  TextFirst,   // the first parameter is a text (the scanner's model), the second a number
};

struct Request {
  uint16_t code;
  Param param;
};

constexpr Request kRequests[] = {
    {ZON_TAG_GET_LONG, Param::Out8},
    {ZON_TAG_GET_RATIONAL, Param::Out8},
    {ZON_TAG_GET_ASCII, Param::OutText},
    {ZON_TAG_GET_LENGTH, Param::Out8},
    {ZON_TAG_SET_ASCII, Param::InText},
    {ZON_TAG_SET_LONG, Param::Value},
    {ZON_TAG_SET_RATIONAL, Param::InRational},
    {ZON_TAG_SET_LENGTH, Param::Value},
    {ZON_TAG_GET_LONG_DEF, Param::Out8},
    {ZON_TAG_GET_RATIONAL_DEF, Param::Out8},
    {ZON_TAG_GET_ASCII_DEF, Param::OutText},
    {ZON_TAG_GET_LENGTH_DEF, Param::Out8},
    {ZON_TAG_SET_DEFAULT, Param::None},
    {ZON_TAG_GET_FLAGS, Param::Out8},
    {ZON_TAG_GET_TYPE, Param::Out8},
    {ZON_TAG_SAVE_VALUE, Param::None},
    {ZON_TAG_FLUSH_VALUE, Param::None},
    {ZON_TAG_RESTORE_VALUE, Param::None},
    {zonmsg::kTwainInfo, Param::Out8},
    {zonmsg::kAffectCount, Param::Out8},
    {zonmsg::kAffect, Param::Out8},
    {ZON_CHOICE_GET_COUNT, Param::Out8},
    {ZON_CHOICE_GET_LONG, Param::Out8},
    {ZON_CHOICE_GET_RATIONAL, Param::Out8},
    {ZON_CHOICE_GET_ASCII, Param::ChoiceText},
    {ZON_CHOICE_GET_ASCII_LEN, Param::Out8},
    {ZON_CHOICE_GET_FLAGS, Param::Out8},
    {ZON_CHOICE_SET_LONG, Param::Value},
    {ZON_CHOICE_SET_RATIONAL, Param::InRational},
    {ZON_CHOICE_SET_ASCII, Param::InText},
    {ZON_CHOICE_SET_NEXT, Param::Value},
    {ZON_CHOICE_MODIFY_LONG, Param::Value},
    {ZON_CHOICE_MODIFY_RATIONAL, Param::InRational},
    {ZON_CHOICE_MODIFY_ASCII, Param::InText},
    {ZON_DRV_PERMS, Param::TextFirst},
    {ZON_DRV_SETNEXT, Param::Record},
    {zonmsg::kGetNext, Param::OutRecord},
    {ZON_DRV_SET_PAINT_CALLBACK, Param::Value},
    {ZON_DRV_SWAP_WINDOWS, Param::Value},
    {ZON_DRV_SET_ERROR, Param::Value},
    {ZON_DRV_SET_HERROR, Param::Value},
    {ZON_DRV_GET_STRING, Param::OutString},
    {ZON_DRV_GET_EXTENDED_ERROR_LENGTH, Param::None},
    {ZON_DRV_GET_EXTENDED_ERROR, Param::OutLong},
    {ZON_DRV_NSTACK, Param::OutRecord},  // the record the instance fills with its own
    {ZON_DRV_NPAGE, Param::OutRecord},
    {ZON_DRV_NZONE, Param::OutRecord},
    {ZON_DRV_SSTACK, Param::None},
    {ZON_DRV_SPAGE, Param::None},
    {ZON_DRV_SZONE, Param::None},
    {ZON_DRV_ESTACK, Param::None},
    {ZON_DRV_EPAGE, Param::None},
    {ZON_DRV_EZONE, Param::None},
    {ZON_DRV_NEXTPAGE, Param::None},
    {ZON_DRV_GET_TYPE, Param::Out8},
    {ZON_DRV_NDATA, Param::Value},
    {ZON_DRV_DATA, Param::Data},
    {ZON_DRV_FORWARD, Param::None},
    {ZON_DRV_STACK, Param::Out8},
    {ZON_DRV_SCANAHEADCLEAR, Param::None},
    {ZON_DRV_SENDGAMMA, Param::None},
    {ZON_DRV_SENDDITHER, Param::None},
    {ZON_DRV_GETREGIONS, Param::Value},
    {zonmsg::kGetCounterTags, Param::Counters},
    {zonmsg::kSetCounterTags, Param::InText},
    {zonmsg::kEndorserPrintString, Param::Value},
    // Only with the first byte 0x0E or 0x0F.
    {ZON_DRV_SDRIVER, Param::None},
    {ZON_DRV_EDRIVER, Param::None},
};
constexpr size_t kRequestCount = sizeof kRequests / sizeof kRequests[0];

// Requests per input: enough for a page's whole hand-over.
constexpr int kMaxRequests = 64;

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The requests of the stack, page and zone levels and of the page hand-over: after one, a batch
// may be running.
bool IsBatchRequest(uint16_t code) {
  return (code >= ZON_DRV_NSTACK && code <= ZON_DRV_NEXTPAGE && code != ZON_DRV_SDRIVER && code != ZON_DRV_EDRIVER) ||
         (code >= ZON_DRV_NDATA && code <= ZON_DRV_SCANAHEADCLEAR) || code == zonmsg::kEndorserPrintString;
}

// The requests that store a setting's value (or its length, or its choices), named by its tag.
bool IsStore(uint16_t code) {
  switch (code) {
    case ZON_TAG_SET_ASCII: case ZON_TAG_SET_LONG: case ZON_TAG_SET_RATIONAL: case ZON_TAG_SET_LENGTH:
    case ZON_CHOICE_SET_LONG: case ZON_CHOICE_SET_RATIONAL: case ZON_CHOICE_SET_ASCII: case ZON_CHOICE_SET_NEXT:
    case ZON_CHOICE_MODIFY_LONG: case ZON_CHOICE_MODIFY_RATIONAL: case ZON_CHOICE_MODIFY_ASCII:
      return true;
    default:
      return false;
  }
}

// Whether a request changes every setting at once (every per-window one), or one that no
// default of a single tag reaches: a store for tag 0 reaches the first of the driver's settings
// that have no number of their own. The default of tag 0 is not among them: it leaves every
// setting at its default, which is where the rig's own defaults put them (Changes::defaultedAll).
bool ChangesEverySetting(uint16_t code, uint16_t tag) {
  return code == ZON_DRV_SWAP_WINDOWS || (tag == 0 && IsStore(code));
}

// A host's value for a front gamma table (a set of one of its values; not a default, a restore or
// a choice) is stored in the back table too.
struct GammaMirror {
  uint16_t front;
  uint16_t back;
};
constexpr GammaMirror kGammaMirrors[] = {{0x568, 0x706}, {0x569, 0x707}, {0x56A, 0x708}, {0x56B, 0x709}};

// The requests in which the scan reads the image settings: the start of a batch and the question
// whether a page is loaded. A batch takes its own copy of the settings as it starts, and its pages
// read that copy: a host's request while it runs reaches only the host's values.
bool StartsScanRead(uint16_t code) { return code == ZON_DRV_SPAGE || code == ZON_DRV_STACK; }

// A window swap that the instance refuses for its window numbers, before it changes anything
// (FuzzRig::SwapMayChange): most of the fuzzer's numbers are no window.
bool SwapsNothing(const km::fuzz::FuzzRig& rig, bool started, uint16_t code, uint16_t low, uint16_t high,
                  uint32_t second) {
  const auto first = static_cast<int32_t>(static_cast<uint32_t>(high) << 16 | low);
  return code == ZON_DRV_SWAP_WINDOWS && !rig.SwapMayChange(started, first, static_cast<int32_t>(second));
}

void NoteChange(const Request& request, uint16_t tag, km::fuzz::FuzzRig::Changes& changes);

// What a request changes that the rig must put back after the input. A set request for a tag the
// driver does not have answers as if it stored: the rig drops those tags (FuzzRig::Reset).
void Note(const Request& request, uint16_t tag, km::fuzz::FuzzRig::Changes& changes) {
  // The driver keeps the image settings of the last scan, which a later batch compares with its
  // own: a scan that read changed settings leaves them otherwise than a fresh one. What the input
  // changes after its last scan read is put back before any other scan reads it.
  if (StartsScanRead(request.code)) {
    if (changes.everySetting || changes.defaultedAll) changes.batchUnderChanges = true;
    changes.tagsBeforeScan = changes.tags;
  }
  NoteChange(request, tag, changes);
}

void NoteChange(const Request& request, uint16_t tag, km::fuzz::FuzzRig::Changes& changes) {
  if (ChangesEverySetting(request.code, tag)) {
    // Put back from the rig's own save before the input, where the input allows one, else by
    // defaults or on a new instance (PlanInput).
    changes.everySetting = true;
    if (!changes.restoreAll && !changes.defaultAll && !changes.replace)
      changes.replace = "every setting changed without the rig's save";
    return;
  }
  // Every setting at its default: after it, each setting holds its default, or a value that a
  // later request of the input set or restored (and notes); the rig's put-back of the settings it
  // notes and of the small pages leaves them all as a fresh instance has them, as after its own
  // default of every setting.
  if (request.code == ZON_TAG_SET_DEFAULT && tag == 0) {
    changes.defaultedAll = true;
    return;
  }
  if (IsStore(request.code) || request.code == ZON_TAG_SET_DEFAULT) {
    changes.tags.insert(tag);
    if (request.code == ZON_TAG_SET_LONG) {
      for (const GammaMirror& mirror : kGammaMirrors)
        if (tag == mirror.front) changes.tags.insert(mirror.back);
    }
    return;
  }
  switch (request.code) {
    // A restore puts values saved during this input back: every setting it reaches already counts
    // among what the input changed before (or is as the input found it). Its saved values go with
    // the rest (FuzzRig::Reset).
    case ZON_TAG_RESTORE_VALUE:
      if (tag != 0) changes.tags.insert(tag);
      break;
    case ZON_TAG_SAVE_VALUE:
      changes.savedValues = true;
      if (tag == 0) {
        ++changes.savesOfAll;
      } else {
        changes.savedTags.insert(tag);
      }
      break;
    case ZON_DRV_PERMS: changes.tags.insert(TAG_SCANNERID); break;
    case ZON_DRV_SETNEXT: changes.chain = true; break;
    case ZON_DRV_SET_PAINT_CALLBACK: changes.paint = true; break;
    case ZON_DRV_SET_ERROR: changes.errorTag = true; break;
    default:
      if (IsBatchRequest(request.code)) changes.batch = true;
      break;
  }
}

// One request as the input gives it: its row, the first parameter's halves and what its second
// parameter needs. An input is read whole before its first request is sent, so that the rig knows
// what it will ask for (PlanInput); what is read never depends on the driver's answers.
struct InputRequest {
  const Request* request = nullptr;
  uint16_t low = 0;
  uint16_t high = 0;
  uint32_t value = 0;               // Param::Value, and Param::TextFirst's number
  std::array<uint8_t, 8> bytes{};   // Param::Out8, Param::InRational
  std::string text;                 // Param::InText, Param::TextFirst
  std::array<uint32_t, 4> record{}; // Param::Record
};

InputRequest ReadRequest(km::fuzz::InputReader& in) {
  InputRequest r;
  r.request = &kRequests[in.Byte() % kRequestCount];
  r.low = in.U16();
  r.high = in.U16();
  switch (r.request->param) {
    case Param::Value: r.value = in.U32(); break;
    case Param::Out8:
    case Param::InRational:
      for (uint8_t& b : r.bytes) b = in.Byte();
      break;
    case Param::InText: r.text = in.Text(); break;
    case Param::Record:
      for (uint32_t& handle : r.record) handle = in.U32();
      break;
    case Param::TextFirst:
      r.text = in.Text();
      r.value = in.U32();
      break;
    default: break;
  }
  return r;
}

std::vector<InputRequest> ReadRequests(const uint8_t* data, size_t size) {
  km::fuzz::InputReader in(data, size);
  in.Byte();
  std::vector<InputRequest> requests;
  for (int i = 0; i < kMaxRequests && in.More(); ++i) requests.push_back(ReadRequest(in));
  return requests;
}

bool IsStackRequest(uint16_t code) {
  return code == ZON_TAG_SAVE_VALUE || code == ZON_TAG_RESTORE_VALUE || code == ZON_TAG_FLUSH_VALUE;
}

// The levels an input's own saves put on the settings' stacks above the rig's save of every
// setting: a save of every setting (tag 0) puts one on each, a save of one setting one on it; a
// restore or a flush takes one off. A setting that stands for others (an area in pixels for the
// one in inches, a mode for its parts) saves and takes their levels: summed over the tags that
// reach one stack, the counts per tag still bound that stack's, so a restore that finds a level of
// the input's on its own tag, and on every tag for tag 0, never reaches the rig's.
class SavedLevels {
 public:
  void Put(uint16_t tag) { tag == 0 ? ++m_all : ++m_extra[tag]; }
  // Whether a restore or flush of the tag (0: every setting) takes a level the input put.
  bool CanTake(uint16_t tag) const {
    if (tag != 0) return Depth(tag) > 0;
    if (m_all <= 0) return false;
    for (const auto& [named, extra] : m_extra)
      if (m_all + extra <= 0) return false;
    return true;
  }
  void Take(uint16_t tag) { tag == 0 ? --m_all : --m_extra[tag]; }
  // The levels left, as the rig drops them: on every setting, then on single ones. False when a
  // setting has fewer than every setting has (its drop of every setting would reach the rig's).
  bool Left(km::fuzz::FuzzRig::Changes& changes) const {
    changes.levelsOnAll = m_all;
    changes.levelsOnTag.clear();
    for (const auto& [tag, extra] : m_extra) {
      if (extra < 0) return false;
      if (extra > 0) changes.levelsOnTag[tag] = extra;
    }
    return true;
  }

 private:
  int Depth(uint16_t tag) const {
    const auto at = m_extra.find(tag);
    return m_all + (at == m_extra.end() ? 0 : at->second);
  }
  int m_all = 0;
  std::map<uint16_t, int> m_extra;  // per tag, beyond m_all (may be below 0)
};

// How the rig puts back an input that changes every setting at once (ChangesEverySetting).
enum class Plan {
  Plain,    // nothing to plan: no such request (or the input starts or ends the instance)
  Restore,  // the rig saves every setting before the input and restores them after it
  Defaults, // every setting goes back to its default after the input
};

// The rig saves every setting before the input, and restores them after it, only when the input
// asks for a change of every setting and its own restores and drops, as it reads, stay above the
// rig's save (the run checks that again with the driver's answers). A restore or drop of one
// setting that finds no level of the input's is let through: the rig drops its own levels of that
// setting first, so that the request finds none, as on a fresh instance, and defaults the setting
// after its restore; that holds only while the input has saved nothing before (a setting that
// stands for another shares its stack, and the drop would take the input's levels too). Requests
// for settings the driver does not have (`has`) touch no stack.
//
// A window swap is put back the same way: each level of a setting's stack holds every version of
// its values, one per window, so the rig's restore of every setting brings back both windows'
// values, whatever the swap and the input's own saves and restores did in between. (The driver's
// other value set, with stacks of its own, is the scan thread's copy during a batch: the host's
// requests never reach it.)
//
// Where the rig cannot save, every setting goes back to its default after the input instead (a
// costlier pass than the restore), and the levels the input's own saves left go as without a save
// of the rig's (FuzzRig::PutBack). An instance the input starts or ends is replaced anyway.
template <class Has, class Refused>
Plan PlanInput(const std::vector<InputRequest>& requests, bool own, Has has, Refused refused) {
  bool everySetting = false;
  bool saved = false;
  bool restorable = true;
  SavedLevels levels;
  for (const InputRequest& r : requests) {
    const uint16_t code = r.request->code;
    const uint16_t tag = r.low;
    if (ChangesEverySetting(code, tag) && !refused(r)) everySetting = true;
    if (own && (code == ZON_DRV_SDRIVER || code == ZON_DRV_EDRIVER)) return Plan::Plain;
    if (!IsStackRequest(code) || (tag != 0 && !has(tag))) continue;
    if (code == ZON_TAG_SAVE_VALUE) {
      levels.Put(tag);
      saved = true;
    } else if (levels.CanTake(tag)) {
      levels.Take(tag);
    } else if (tag == 0 || saved) {
      restorable = false;
    }
  }
  if (!everySetting) return Plan::Plain;
  km::fuzz::FuzzRig::Changes left;
  return restorable && levels.Left(left) ? Plan::Restore : Plan::Defaults;
}

// Whether the driver's answer to a request reported that no page is loaded: the request refused
// with ZON_ERR_NOPAGE, or the page-loaded question (ZON_DRV_STACK) answered ZON_DRV_STACKNOPAGE
// in its second parameter.
bool ReportsNoPage(uint16_t code, int32_t answer, const std::vector<char>& buffer) {
  if (km::tools::ErrorCode(answer) == ZON_ERR_NOPAGE) return true;
  if (code != ZON_DRV_STACK || answer < 0 || buffer.size() < sizeof(int32_t)) return false;
  int32_t loaded = 0;
  std::memcpy(&loaded, buffer.data(), sizeof loaded);
  return loaded == ZON_DRV_STACKNOPAGE;
}

// One input's run on one instance.
struct Run {
  const km::tools::DriverHost& host;
  bool own;                           // the input may start and end the instance
  km::fuzz::FuzzRig& rig;             // releases the kept started instance before another starts
  bool started;                       // the instance is the kept started one
  km::fuzz::FuzzRig::Changes changes;
  km::fuzz::Transcript* transcript;   // the check mode's record, or null
  SavedLevels levels{};               // with changes.restoreAll: the input's levels above the rig's save

  void Record(const char* what, int64_t value) {
    if (transcript) transcript->Answer(what, value);
  }
  void RecordBytes(const char* what, const void* data, size_t size) {
    if (transcript) transcript->Bytes(what, data, size);
  }
  void SendOne(const InputRequest& r);
};

void Run::SendOne(const InputRequest& r) {
  const Request& request = *r.request;
  const uint16_t low = r.low;
  const uint16_t high = r.high;
  uintptr_t param1 = static_cast<uintptr_t>(high) << 16 | low;
  uintptr_t param2 = 0;
  std::vector<char> buffer;
  std::array<uint32_t, 4> record = r.record;
  switch (request.param) {
    case Param::None:
      break;
    case Param::Value:
      param2 = r.value;
      break;
    case Param::Out8:
    case Param::InRational:
      buffer.assign(r.bytes.begin(), r.bytes.end());
      param2 = Addr(buffer.data());
      break;
    case Param::OutText:
      buffer.resize(high == 0 ? 1 : high);
      param2 = Addr(buffer.data());
      break;
    case Param::ChoiceText: {
      // As a host does: the length first, then a buffer for the text and its end.
      uint16_t length = 0;
      if (host.Send(ZON_CHOICE_GET_ASCII_LEN, param1, Addr(&length)) < 0) return;
      buffer.resize(static_cast<size_t>(length) + 1);
      param2 = Addr(buffer.data());
      break;
    }
    case Param::InText:
      param2 = Addr(r.text.c_str());
      break;
    case Param::OutString:
      buffer.resize(128);
      param2 = Addr(buffer.data());
      break;
    case Param::OutLong: {
      const int32_t length = host.Send(ZON_DRV_GET_EXTENDED_ERROR_LENGTH);
      if (length <= 0 || length > (1 << 20)) return;
      buffer.resize(static_cast<size_t>(length));
      param2 = Addr(buffer.data());
      break;
    }
    case Param::Counters:
      param1 = low;
      buffer.resize(low == 0 ? 1 : low);
      param2 = Addr(buffer.data());
      break;
    case Param::Data:
      param1 = low;
      buffer.resize(low == 0 ? 1 : low);
      param2 = Addr(buffer.data());
      break;
    case Param::Record:
      param1 = low == 0xFFFF ? 0 : Addr(record.data());  // a null record makes the driver pause
      break;
    case Param::OutRecord:
      param2 = Addr(record.data());
      break;
    case Param::TextFirst:
      param1 = Addr(r.text.c_str());
      param2 = r.value;
      break;
  }
  if (!own && (request.code == ZON_DRV_SDRIVER || request.code == ZON_DRV_EDRIVER)) return;
  if (request.code == ZON_DRV_SDRIVER || request.code == ZON_DRV_EDRIVER) {
    if (!changes.replace) changes.replace = request.code == ZON_DRV_SDRIVER ? "started by the input" : "ended by the input";
    if (request.code == ZON_DRV_SDRIVER && !started) rig.ReleaseStarted();
  }
  const bool takesOwnLevel = levels.CanTake(low);
  // A restore or drop that would reach the rig's save (PlanInput).
  if (changes.restoreAll && !takesOwnLevel && low != 0 &&
      (request.code == ZON_TAG_RESTORE_VALUE || request.code == ZON_TAG_FLUSH_VALUE) &&
      changes.droppedTags.insert(low).second)
    km::fuzz::FuzzRig::DropSavedLevels(host, low);
  const int32_t answer = host.Send(request.code, param1, param2);
  if (changes.restoreAll && answer >= 0 && IsStackRequest(request.code)) {
    if (request.code == ZON_TAG_SAVE_VALUE) {
      levels.Put(low);
    } else if (takesOwnLevel) {
      levels.Take(low);
    } else if (!changes.replace) {
      changes.replace = "a restore or drop of the input's reached the rig's save";
    }
  }
  // A page-loaded question the driver answered "no page", or a request it refused with "no page",
  // opens its no-page window: for NopageTimeout milliseconds after, the question is answered "no
  // page" again without asking the scanner. No request closes the window sooner, and an input may
  // lengthen it to half a minute: the next input would meet it where a new instance does not, so
  // the instance is replaced (a few inputs in a thousand).
  if (!changes.replace && ReportsNoPage(request.code, answer, buffer))
    changes.replace = "the driver reported no page: its no-page window";
  if (transcript) {
    Record("request", request.code);
    Record("answer", answer);
    if (!buffer.empty()) RecordBytes("buffer", buffer.data(), buffer.size());
    if (request.param == Param::OutRecord) {
      // A "new" message fills the record with the instance's own, whose handle is the instance's.
      std::array<uint32_t, 4> shown = record;
      if (request.code != zonmsg::kGetNext) shown[2] = 0;
      RecordBytes("record", shown.data(), sizeof shown);
    }
  }
  // A batch the input ended itself, with nothing asked of the batch after its end, is not ended
  // again (EndBatch).
  if (IsBatchRequest(request.code)) changes.batchEnded = request.code == ZON_DRV_ESTACK && answer >= 0;
  // A request for a tag the driver does not have changed nothing: most of the fuzzer's tags, and
  // the rig's reset of a real one (its default, the small pages again) is what an input costs.
  // A swap the instance refuses for its windows changed nothing either.
  if (km::tools::ErrorCode(answer) != ZON_ERR_NOTAG && !SwapsNothing(rig, started, request.code, low, high, r.value))
    Note(request, low, changes);
}

// The requests of an input on one instance; what they changed is in run.changes.
void SendAll(Run& run, const std::vector<InputRequest>& requests) {
  for (const InputRequest& r : requests) run.SendOne(r);
}

// The input on a kept instance, which is then put back (or replaced, when the input started or
// ended it, or changed what no request undoes). `fresh`: the instance is new (the check mode's
// second run), and is kept after the input without a save of the rig's before it, so that its
// answers are a new instance's own.
void OnKeptInstance(km::fuzz::FuzzRig& rig, bool started, bool own, const std::vector<InputRequest>& requests,
                    km::fuzz::Transcript* transcript, bool fresh = false) {
  km::tools::DriverHost& host = started ? rig.Started() : rig.Opened();
  Run run{host, own, rig, started, {}, transcript, {}};
  const Plan plan =
      fresh ? Plan::Plain
            : PlanInput(
                  requests, own, [&](uint16_t tag) { return rig.HasTag(host, started, tag); },
                  [&](const InputRequest& r) { return SwapsNothing(rig, started, r.request->code, r.low, r.high, r.value); });
  if (plan == Plan::Restore) {
    km::fuzz::FuzzRig::Timer timer(rig, "input: every setting saved by the rig");
    host.Send(ZON_TAG_SAVE_VALUE, 0);
    run.changes.restoreAll = true;
  }
  run.changes.defaultAll = plan == Plan::Defaults;
  {
    km::fuzz::FuzzRig::Timer timer(rig, "input: its own requests");
    SendAll(run, requests);
  }
  // As after the rig's own batch (FuzzRig::ScanOnePage): only the count of the pages the end
  // cleared is asked for.
  if (run.changes.batch && run.changes.batchEnded) {
    rig.Count("batch ended by the input");
    run.changes.batch = false;
    run.changes.pagesCleared = true;
  }
  if (run.changes.restoreAll && !run.changes.replace && !run.levels.Left(run.changes))
    run.changes.replace = "the input's saves left fewer levels on a setting than on every setting";
  if (started) {
    rig.Reset(run.changes, {}, transcript);
  } else {
    rig.Reset({}, run.changes, transcript);
  }
}

// Of the mutations of an input that starts or ends an instance, those that still do.
constexpr unsigned int kKeepStartsOrEnds = 8;

bool OwnMode(uint8_t mode) { return (mode & 0xFE) == 0x0E; }

// Whether the input starts or ends an instance of its own: a new instance after it.
bool StartsOrEnds(const uint8_t* data, size_t size) {
  if (size == 0 || !OwnMode(data[0])) return false;
  for (const InputRequest& r : ReadRequests(data, size))
    if (r.request->code == ZON_DRV_SDRIVER || r.request->code == ZON_DRV_EDRIVER) return true;
  return false;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  return km::fuzz::MutateKeepingCostlyModesRare(data, size, maxSize, seed, kKeepStartsOrEnds, StartsOrEnds,
                                                [](uint8_t* input, size_t) { input[0] = static_cast<uint8_t>(input[0] & 1); });
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  km::fuzz::FuzzRig::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  km::fuzz::FuzzRig& rig = km::fuzz::FuzzRig::Get();
  const uint8_t mode = size > 0 ? data[0] : 0;
  const bool started = (mode & 1) != 0;
  const bool own = OwnMode(mode);
  rig.Count("inputs");
  rig.Count(own ? (started ? "inputs: started, own" : "inputs: opened, own") : (started ? "inputs: started" : "inputs: opened"));
  const std::vector<InputRequest> requests = ReadRequests(data, size);
  km::fuzz::FuzzRig::Timer timer(rig, "inputs");
  if (!km::fuzz::CheckMode()) {
    OnKeptInstance(rig, started, own, requests, nullptr);
    return 0;
  }
  // The check mode: the requests on the kept instance, and on a new one set up as it was (a new
  // started instance is kept after), with the settings each had before them.
  auto runReused = [&] {
    km::fuzz::Transcript reused;
    reused.Text("settings", km::fuzz::SavedSettings(started ? rig.Started() : rig.Opened()));
    OnKeptInstance(rig, started, own, requests, &reused);
    return reused;
  };
  // The new instance takes the kept one's place, so that as many instances are open as with the
  // kept one (a start takes the driver's own lock only while one instance is open).
  auto runFresh = [&] {
    km::fuzz::Transcript fresh;
    if (started) {
      rig.ReplaceStarted();
    } else {
      rig.ReplaceOpened();
    }
    rig.Scanner().Reset();
    fresh.Text("settings", km::fuzz::SavedSettings(started ? rig.Started() : rig.Opened()));
    OnKeptInstance(rig, started, own, requests, &fresh, true);
    return fresh;
  };
  km::fuzz::CheckReuse("zonmain", runReused, runFresh);
  return 0;
}
