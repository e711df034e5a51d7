// Driver access, conditions and choice builders of the kit's image and orientation tags.
#include "kit/stdtags/ImageTagSupport.h"

#include <memory>

#include "../tags/SDKTagRules.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceOneC.h"
#include "kit/tags/SDKChoiceRangeC.h"

namespace sdk_stdtags {

SDKDriverBaseC& DriverOf(SDKTagBaseC& tag) {
  SDKTagDriverC* owner = tag.GetDriver();
  SDKDriverBaseC* driver = owner ? owner->KitDriverBase() : nullptr;
  if (!driver) throw ZON_ERR_SOFTWARE;
  return *driver;
}

SDKTagBaseC& Need(SDKDriverBaseC& driver, SDKStdTag eTag) {
  // The tag the start found, else the one the driver holds under its name or id now: the tags
  // work the same before the driver is started.
  SDKTagBaseC* tag = driver.PersistTag(eTag);
  if (!tag) throw ZON_ERR_NOTAG;
  return *tag;
}

int32_t StoredLong(SDKTagBaseC& tag) {
  SDKTagLongC* typed = tag.StoredLongs();
  if (!typed) return tag.GetLong(0);
  // A set at the common window stores into the first windows, so that is where it is read.
  return sdk_detail::ReadForHost(tag, [&] { return typed->SDKTagLongC::GetLong(0); });
}

CRatChoiceManager* ChoiceManagerOf(SDKTagBaseC* pTag) {
  SDKTagLongC* typed = pTag ? pTag->StoredLongs() : nullptr;
  return typed ? typed->GetChoiceManager() : nullptr;
}

uint32_t AllowedFormatMask(SDKDriverBaseC& driver) {
  SDKTagBaseC* limit = driver.StdTag(StdTagModeLimit);
  if (!limit) return driver.m_dwImageFormatMask;
  return ~static_cast<uint32_t>(limit->GetLong(0)) & driver.m_dwImageFormatMask;
}

bool ModeLimitActive(SDKDriverBaseC& driver) {
  return driver.StdTag(StdTagModeLimit) && AllowedFormatMask(driver) != driver.m_dwImageFormatMask;
}

void ApplyStep(SDKTagBaseC& tag, ValueStep eStep) {
  switch (eStep) {
    case ValueStep::Default: tag.SetDefault(); break;
    case ValueStep::Save: tag.SaveValue(); break;
    case ValueStep::Restore: tag.RestoreValue(); break;
    case ValueStep::Flush: tag.FlushValue(); break;
  }
}

void SetOneLong(SDKChoiceHolderC& holder, int32_t lValue) { holder.Set(new SDKChoiceOneLongC(lValue)); }

std::unique_ptr<SDKChoiceBaseC> MakeLongList(std::span<const int32_t> values, int32_t lDefault,
                                             CBaseChoiceManager* pManager) {
  if (values.empty()) throw ZON_ERR_PARAM;
  auto items = std::make_unique<SDKLongC[]>(values.size());
  for (size_t i = 0; i < values.size(); ++i) items[i] = values[i];
  // Built unfiltered so that the set owns the copy before the manager filters it.
  auto list = std::make_unique<SDKChoiceListLongC>(static_cast<int32_t>(values.size()), items.get(), lDefault,
                                                   nullptr);
  list->SetListFlagA(true);
  items.release();
  list->Build(pManager);
  return list;
}

void SetLongList(SDKChoiceHolderC& holder, std::span<const int32_t> values, int32_t lDefault,
                 CBaseChoiceManager* pManager) {
  holder.Set(MakeLongList(values, lDefault, pManager).release());
}

void SetLongList(SDKChoiceHolderC& holder, std::span<const int32_t> values, CBaseChoiceManager* pManager) {
  if (values.empty()) throw ZON_ERR_PARAM;
  SetLongList(holder, values, values.front(), pManager);
}

void SetLongRange(SDKChoiceHolderC& holder, int32_t lMinimum, int32_t lMaximum, int32_t lDefault,
                  int32_t iDefaultCount, CBaseChoiceManager* pManager) {
  holder.Set(new SDKChoiceRangeC(SDKRatC(lMinimum), SDKRatC(lMaximum), SDKRatC(1), SDKRatC(lDefault),
                                 iDefaultCount, pManager));
}

}  // namespace sdk_stdtags
