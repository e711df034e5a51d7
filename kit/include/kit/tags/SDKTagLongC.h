// SDKTagLongC: a tag whose values are 32-bit integers.
//
// GetLong and SetLong are the raw access to the current version in the active value set. The
// validating operations are what the host and the dialogs see: GetLongCheck applies the
// availability, the window rule and the tag's choice (clamped to a range and rounded to its
// step, or a listed value with the list's default for anything else); SetLongCheck applies the
// availability and the window rule and stores the value as given. A driver's tag binds GetLong
// and SetLong to them (SDKTagDrvC).
#pragma once

#include <cstdint>
#include <memory>

#include "kit/tags/CNodeListManager.h"
#include "kit/tags/SDKTagC.h"
#include "kit/tags/SDKTagSelectorC.h"

class SDKTagLongC : public SDKTagC<SDKLongC> {
 public:
  SDKTagLongC() = default;
  ~SDKTagLongC() override = default;

  SDKTagLongC* StoredLongs() final { return this; }

  int32_t GetType() override { return ZON_TAGTYPE_LONG; }
  // Any value; the default is the value the tag holds now (UserGetLong (0)).
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The one disabled value.
  void GetDisabledChoice(SDKChoiceHolderC& holder) override;

  int32_t GetLong(int32_t index) override { return Item(index); }
  // Storing the value a version already holds changes nothing (and is no change for the memo).
  void SetLong(int32_t index, int32_t lValue) override { StoreLong(index, lValue); }
  // The value as the host sees it. On the owner thread (unless bForce) this is the driver read,
  // served from the read cache where the tag is read-only and caching is on.
  int32_t GetLongCheck(int32_t index, bool bForce) override;
  // Stores nothing while the tag is unavailable (and full access is off); at the common window
  // of a per-window tag it stores for the first front and the first back window.
  void SetLongCheck(int32_t index, int32_t lValue) override;
  int32_t GetDisabledLong() override;
  int32_t DriverGetLong(int32_t index) override { return GetLongCheck(index, true); }
  // The choice's defaults: as many items as its default count.
  void SetDefaultOne() override;

  virtual void GetDisabledValue(SDKLongC& value) { value = 0; }
  // The host's choice modifications (modify flags 1 to 6); the manager is made on first use.
  virtual void ModifyChoiceAddFirst(int32_t lValue);
  virtual void ModifyChoiceRemoveFirst(int32_t lValue);
  virtual void ModifyChoiceClearFirst();
  virtual void ModifyChoiceAddSecond(int32_t lValue);
  virtual void ModifyChoiceRemoveSecond(int32_t lValue);
  virtual void ModifyChoiceClearSecond();

  int32_t GetLongValue() { return GetLong(0); }
  void SetAllLong(int32_t lValue);
  // A selector at window w for every index, with the owning driver bound.
  SDKTagSelectorC SelectWindow(int32_t lWindow);
  // A selector that reads at the current selector values and writes every combination.
  SDKTagSelectorC SelectAllWindows();

  // The host's choice modifications so far; null until the first one.
  CRatChoiceManager* GetChoiceManager() const { return m_pChoiceManager.get(); }

 protected:
  CRatChoiceManager& ChoiceManager();
  // The raw store of SetLong; true when the version's item took another value.
  bool StoreLong(int32_t index, int32_t lValue) {
    SDKLongC& item = Item(index);
    if (item == lValue) return false;
    SDKReadMemoC::Change change(*this, ValueStore());
    item = lValue;
    return true;
  }

 private:
  // GetLongCheck's work: the availability, the window rule and the choice.
  int32_t ValidatedLong(int32_t index);

  std::unique_ptr<CRatChoiceManager> m_pChoiceManager;
};
