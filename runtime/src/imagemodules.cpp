// The runtime's image modules and the services that open, start, run and close them.
#include "runtime/imagemodules.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>

#include "runtime/hostobjects.h"
#include "runtime/imagecontainers.h"
#include "runtime/rotation.h"
#include "runtime/vn1.h"

namespace km::runtime {
namespace {

// Message codes of the driver interface the modules speak.
constexpr uint32_t kSetNext = 0x110;
constexpr uint32_t kTagSetLong = 0x321;
constexpr uint32_t kTagSetRational = 0x322;
constexpr uint32_t kNewZone = 0x513;
constexpr uint32_t kStartDriver = 0x520;
constexpr uint32_t kEndDriver = 0x530;
constexpr uint32_t kData = 0x602;
constexpr uint32_t kEndZone = 0x533;

// The module record, field by field (four 32-bit values, in this order).
struct Record {
  uint32_t function = 0;
  uint32_t value1 = 0;
  uint32_t handle = 0;
  uint32_t value2 = 0;
};
static_assert(sizeof(Record) == 16);

Record Load(const void* p) {
  Record r;
  std::memcpy(&r, p, sizeof(r));
  return r;
}
void Store(void* p, const Record& r) { std::memcpy(p, &r, sizeof(r)); }

std::atomic<size_t> g_liveModules{0};

class Module {
 public:
  Module() { ++g_liveModules; }
  virtual ~Module() { --g_liveModules; }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  virtual int32_t Message(uint32_t code, uintptr_t p1, uintptr_t p2) {
    switch (code) {
      case kSetNext:
        if (p1) {
          m_next = Load(reinterpret_cast<const void*>(p1));
        } else {
          m_next = Record{};
        }
        return 0;
      case kStartDriver:
        return Start(p1);
      case kEndDriver:
        return 0;
      default:
        return Other(code, p1, p2);
    }
  }
  // A reader sends its page down the chain; other modules are not run.
  virtual int32_t Run(uint8_t*, int32_t) { return kErrParam; }

 protected:
  virtual int32_t Start(uintptr_t) { return 0; }
  // Messages a module does not handle go on to its next element.
  virtual int32_t Other(uint32_t code, uintptr_t p1, uintptr_t p2) { return SendNext(code, p1, p2); }

  bool HasNext() const { return m_next.function != 0; }
  int32_t SendNext(uint32_t code, uintptr_t p1, uintptr_t p2) {
    if (m_next.function == 0) return 0;
    auto proc = ResolveHostFunction<int32_t(uintptr_t, uint32_t, uintptr_t, uintptr_t)>(
        m_next.function, HostObjectKind::MessageFunction);
    if (!proc) return kErrParam;
    return proc(m_next.handle, code, p1, p2);
  }

 private:
  Record m_next;
};

class ReaderModule final : public Module {
 public:
  int32_t Run(uint8_t* buffer, int32_t size) override {
    ImageContainer* image = FindContainer(m_image);
    if (!image || !buffer || size <= 0 || !HasNext()) return kErrParam;
    int32_t answer = SendNext(kNewZone, 1, 0);
    if (answer < 0) return answer;
    for (auto [tag, value] : image->Tags()) {
      if (tag == 282 || tag == 283) continue;
      for (const auto& [id, v] : m_overrides)
        if (id == tag) value = v;
      if ((answer = SendNext(kTagSetLong, tag, value)) < 0) return answer;
    }
    for (const auto& [id, v] : m_overrides) {
      if (image->GetTag(id, nullptr)) continue;
      if ((answer = SendNext(kTagSetLong, id, v)) < 0) return answer;
    }
    for (uint32_t tag : {282u, 283u}) {
      uint32_t packed = 0;
      if (!image->GetTag(tag, &packed)) continue;
      int32_t rational[2] = {static_cast<int32_t>(packed >> 16), static_cast<int32_t>(packed & 0xFFFF)};
      if ((answer = SendNext(kTagSetRational, tag, reinterpret_cast<uintptr_t>(rational))) < 0) return answer;
    }
    const auto& data = image->Data();
    const size_t block = static_cast<size_t>(size > 0xFFFF ? 0xFFFF : size);
    for (size_t at = 0; at < data.size(); at += block) {
      size_t n = std::min(block, data.size() - at);
      std::memcpy(buffer, data.data() + at, n);
      if ((answer = SendNext(kData, n, reinterpret_cast<uintptr_t>(buffer))) < 0) return answer;
    }
    return SendNext(kEndZone, 0, 0);
  }

 protected:
  int32_t Start(uintptr_t image) override {
    if (!FindContainer(image)) return kErrParam;
    m_image = image;
    m_overrides.clear();
    return 0;
  }
  int32_t Other(uint32_t code, uintptr_t p1, uintptr_t p2) override {
    if (code == kTagSetLong) {
      const uint32_t tag = static_cast<uint32_t>(p1 & 0xFFFF);
      const uint32_t value = static_cast<uint32_t>(p2);
      for (auto& [id, v] : m_overrides) {
        if (id != tag) continue;
        v = value;
        return 0;
      }
      m_overrides.emplace_back(tag, value);
    }
    return 0;  // settings of the reader (such as 0x7654) need nothing here
  }

 private:
  uintptr_t m_image = 0;
  std::vector<std::pair<uint32_t, uint32_t>> m_overrides;
};

class PassModule final : public Module {};

// Collects a zone and sends it on turned by the quarter turns it was started with.
class TurnModule final : public Module {
 protected:
  int32_t Start(uintptr_t turns) override {
    m_turns = static_cast<int>(turns & 3);
    return 0;
  }
  int32_t Other(uint32_t code, uintptr_t p1, uintptr_t p2) override {
    switch (code) {
      case kNewZone:
        m_longs.clear();
        m_rationals.clear();
        m_data.clear();
        m_inZone = true;
        return 0;
      case kTagSetLong:
        if (!m_inZone) break;
        m_longs.emplace_back(static_cast<uint32_t>(p1 & 0xFFFF), static_cast<uint32_t>(p2));
        return 0;
      case kTagSetRational: {
        if (!m_inZone || !p2) break;
        int32_t r[2];
        std::memcpy(r, reinterpret_cast<const void*>(p2), sizeof r);
        m_rationals.push_back({static_cast<uint32_t>(p1 & 0xFFFF), r[0], r[1]});
        return 0;
      }
      case kData: {
        if (!m_inZone) break;
        const auto* bytes = reinterpret_cast<const uint8_t*>(p2);
        if (bytes) m_data.insert(m_data.end(), bytes, bytes + (p1 & 0xFFFF));
        return 0;
      }
      case kEndZone:
        if (!m_inZone) break;
        m_inZone = false;
        return SendTurned();
      default:
        break;
    }
    return SendNext(code, p1, p2);
  }

 private:
  struct Rational {
    uint32_t tag;
    int32_t numerator, denominator;
  };
  uint32_t Long(uint32_t tag, uint32_t fallback) const {
    for (const auto& [id, v] : m_longs)
      if (id == tag) return v;
    return fallback;
  }
  int32_t SendTurned() {
    const uint32_t width = Long(256, 0), length = Long(257, 0);
    const uint32_t bits = Long(258, 1) * Long(277, 1);
    std::vector<uint8_t> turned;
    if (!TurnImage(m_data, width, length, bits, m_turns, &turned)) return kErrParam;
    const bool swap = m_turns % 2 != 0;
    int32_t answer = SendNext(kNewZone, 1, 0);
    for (auto [tag, value] : m_longs) {
      if (answer < 0) return answer;
      if (swap && tag == 256) value = length;
      if (swap && tag == 257) value = width;
      answer = SendNext(kTagSetLong, tag, value);
    }
    for (Rational r : m_rationals) {
      if (answer < 0) return answer;
      if (swap && (r.tag == 282 || r.tag == 283)) r.tag = r.tag == 282 ? 283 : 282;
      int32_t pair[2] = {r.numerator, r.denominator};
      answer = SendNext(kTagSetRational, r.tag, reinterpret_cast<uintptr_t>(pair));
    }
    constexpr size_t kBlock = 8192;
    for (size_t at = 0; at < turned.size() && answer >= 0; at += kBlock) {
      const size_t n = std::min(kBlock, turned.size() - at);
      answer = SendNext(kData, n, reinterpret_cast<uintptr_t>(turned.data() + at));
    }
    return answer < 0 ? answer : SendNext(kEndZone, 0, 0);
  }

  int m_turns = 1;
  bool m_inZone = false;
  std::vector<std::pair<uint32_t, uint32_t>> m_longs;
  std::vector<Rational> m_rationals;
  std::vector<uint8_t> m_data;
};

std::unique_ptr<Module> MakeModule(const std::string& name) {
  if (name == "FROMZONM") return std::make_unique<ReaderModule>();
  if (name == "ZONIP") return std::make_unique<PassModule>();
  if (name == "ZONROT") return std::make_unique<TurnModule>();
  return nullptr;
}

int32_t ModuleProc(uintptr_t handle, uint32_t code, uintptr_t p1, uintptr_t p2) {
  if (handle > UINT32_MAX) return kErrParam;
  auto* module = static_cast<Module*>(ResolveHostObject(static_cast<uint32_t>(handle), HostObjectKind::ChainElement));
  if (!module) return kErrParam;
  return module->Message(code & 0xFFFF, p1, p2);
}

uint32_t ModuleProcHandle() {
  static const uint32_t handle = RegisterHostFunction(&ModuleProc, HostObjectKind::MessageFunction);
  return handle;
}

// The runtime's own module behind a record, or null.
Module* OwnModule(const Record& r) {
  if (r.function == 0 || r.function != ModuleProcHandle()) return nullptr;
  return static_cast<Module*>(ResolveHostObject(r.handle, HostObjectKind::ChainElement));
}

int32_t Send(const Record& r, uint32_t code, uintptr_t p1, uintptr_t p2) {
  auto proc = ResolveHostFunction<int32_t(uintptr_t, uint32_t, uintptr_t, uintptr_t)>(
      r.function, HostObjectKind::MessageFunction);
  if (!proc) return kErrParam;
  return proc(r.handle, code, p1, p2);
}

}  // namespace

size_t LiveModuleCount() { return g_liveModules.load(); }

int32_t CreateModuleElement(uintptr_t, uintptr_t nameOrFunction, void* record, uintptr_t mode) {
  if (!record || !nameOrFunction) return kErrParam;
  Record r;
  if (mode == kModuleByFunction) {
    r.function = RegisterHostObject(reinterpret_cast<void*>(nameOrFunction), HostObjectKind::MessageFunction);
    Store(record, r);
    return 0;
  }
  if (mode != kModuleByName) return kErrParam;
  std::unique_ptr<Module> module = MakeModule(reinterpret_cast<const char*>(nameOrFunction));
  if (!module) return kErrNotAvailable;  // a module this runtime does not have
  r.function = ModuleProcHandle();
  r.handle = RegisterHostObject(module.get(), HostObjectKind::ChainElement);
  if (!r.function || !r.handle) return kErrNoMemory;
  module.release();
  Store(record, r);
  return 0;
}

int32_t OpenNamedModule(const char* name, void* record) {
  return CreateModuleElement(0, reinterpret_cast<uintptr_t>(name), record, kModuleByName);
}

int32_t GiveImage(void* record, uintptr_t, uintptr_t image) {
  if (!record) return kErrParam;
  Record r = Load(record);
  if (r.function == 0) return kErrParam;
  int32_t answer = Send(r, kStartDriver, image, 0);
  if (answer < 0) return answer;
  if (!OwnModule(r) && r.handle == 0) {
    r.handle = static_cast<uint32_t>(answer);
    Store(record, r);
  }
  return 0;
}

int32_t RunChain(uintptr_t target, void* buffer, int32_t size) {
  if (!target) return kErrParam;
  Module* module = OwnModule(Load(reinterpret_cast<const void*>(target)));
  if (!module) return kErrParam;
  return module->Run(static_cast<uint8_t*>(buffer), size);
}

int32_t CloseModuleElement(void* record) {
  if (!record) return kErrParam;
  Record r = Load(record);
  if (r.function == 0) return kErrParam;
  if (Module* module = OwnModule(r)) {
    module->Message(kEndDriver, 0, 0);
    UnregisterHostObject(r.handle);
    delete module;
  } else if (r.handle != 0) {
    Send(r, kEndDriver, 0, 0);
  }
  Store(record, Record{});
  return 0;
}

int32_t ClosePipeEnd(void* record) { return CloseModuleElement(record); }

}  // namespace km::runtime
