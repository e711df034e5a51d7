// Choice builders for the settings' GetChoice: each call makes a new choice set for the caller's
// holder. Fixed lists stay in constant tables of the setting (constexpr SDKLongC arrays), which
// the set refers to and every driver of the process shares; a fixed list whose default the
// driver's record gives keeps that default for the process too (ProcessChoiceDefaultC). Lists
// worked out from the driver's state are copied into the set, which owns them: nothing of one
// request is written where another request, or another driver, reads.
//
// A manager, when given, is the tag's record of the host's choice modifications; the set applies
// it as it is built. Null applies none.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "kit/tags/CNodeListManager.h"
#include "kit/tags/SDKChoiceBaseC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKLongC.h"

// A list over a constant table; the table must outlive the set (a constexpr array does). The
// default is lDefault, or the first value when lDefault is left out.
void SetConstantList(SDKChoiceHolderC& holder, std::span<const SDKLongC> values, CBaseChoiceManager* pManager);
void SetConstantList(SDKChoiceHolderC& holder, std::span<const SDKLongC> values, int32_t lDefault,
                     CBaseChoiceManager* pManager);

// A list of values worked out for this request, copied into the set. An empty list is refused
// with ZON_ERR_PARAM, as the kit refuses a list without items.
void SetBuiltList(SDKChoiceHolderC& holder, std::span<const int32_t> values, CBaseChoiceManager* pManager);
void SetBuiltList(SDKChoiceHolderC& holder, std::span<const int32_t> values, int32_t lDefault,
                  CBaseChoiceManager* pManager);

// The array of values that a setting's list choice is built in: allocated with the setting at a
// fixed capacity (ZON_ERR_NOMEM when it cannot be) and freed with it after its delete line: the
// text it is given ("TagProc(1611) : delete [] m_pChoices") and the array's address. Each build writes the
// values into the array under its lock (the host, scan and filter threads may ask at once) and
// copies them into the set; more values than the capacity are a fault of the builder, refused
// with ZON_ERR_SOFTWARE.
// The delete line of a member array declared at this line of the named source:
// KM_MEMBER_ARRAY_DELETE("DropOutSettings", "m_choice") gives "DropOutSettings(<line>) : delete [] m_choice".
#define KM_MEMBER_ARRAY_DELETE(file, member) file "(" KM_MEMBER_ARRAY_LINE(__LINE__) ") : delete [] " member
#define KM_MEMBER_ARRAY_LINE(line) KM_MEMBER_ARRAY_LINE_TEXT(line)
#define KM_MEMBER_ARRAY_LINE_TEXT(line) #line

class MemberChoiceArray {
 public:
  MemberChoiceArray(size_t capacity, const char* pszDeleteLine);
  ~MemberChoiceArray();
  MemberChoiceArray(const MemberChoiceArray&) = delete;
  MemberChoiceArray& operator=(const MemberChoiceArray&) = delete;
  // SetBuiltList over the values, through the array; the default is the first value or lDefault.
  void Build(SDKChoiceHolderC& holder, std::span<const int32_t> values, CBaseChoiceManager* pManager);
  void Build(SDKChoiceHolderC& holder, std::span<const int32_t> values, int32_t lDefault,
             CBaseChoiceManager* pManager);
  size_t Capacity() const { return m_nCapacity; }
  // The number of values of the list built last (0 before the first).
  size_t Count() const { return m_nCount.load(); }

 private:
  int32_t* m_pValues;
  size_t m_nCapacity;
  std::atomic<size_t> m_nCount{0};
  const char* m_pszDeleteLine;
  std::mutex m_Lock;
};

// A range of whole numbers from lMinimum to lMaximum in steps of lStep with one default
// (iDefaultCount values of it).
void SetLongRange(SDKChoiceHolderC& holder, int32_t lMinimum, int32_t lMaximum, int32_t lStep, int32_t lDefault,
                  int32_t iDefaultCount, CBaseChoiceManager* pManager);

// Exactly one value, which is also the default.
void SetOneLong(SDKChoiceHolderC& holder, int32_t lValue);

// The default of a fixed list as the driver's record had it at the first choice built in the
// process: later drivers, and later changes of the record, do not move it. A function-local static
// of the setting's GetChoice; any thread may ask. Every driver's record starts from the model's
// same values, so the one default is each driver's own answer.
class ProcessChoiceDefaultC {
 public:
  constexpr ProcessChoiceDefaultC() = default;
  ProcessChoiceDefaultC(const ProcessChoiceDefaultC&) = delete;
  ProcessChoiceDefaultC& operator=(const ProcessChoiceDefaultC&) = delete;

  // The kept default; read(*pRecord) gives it at the first call with a record. Without a record
  // (a driver that only holds the settings) and none kept yet, lNone, and nothing is kept.
  template <class Record, class Read>
  int32_t Get(const Record* pRecord, Read read, int32_t lNone) {
    if (m_bKept.load(std::memory_order_acquire)) return m_lDefault;
    if (!pRecord) return lNone;
    std::call_once(m_Once, [&] {
      m_lDefault = read(*pRecord);
      m_bKept.store(true, std::memory_order_release);
    });
    return m_lDefault;
  }

 private:
  std::once_flag m_Once;
  std::atomic<bool> m_bKept{false};
  int32_t m_lDefault = 0;
};
