// Choice builders over constant tables and over values worked out per request.
#include "driver/tagcatalog/TagChoices.h"

#include <memory>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceOneC.h"
#include "kit/tags/SDKChoiceRangeC.h"

void SetConstantList(SDKChoiceHolderC& holder, std::span<const SDKLongC> values, CBaseChoiceManager* pManager) {
  if (values.empty()) throw ZON_ERR_PARAM;
  SetConstantList(holder, values, values.front(), pManager);
}

void SetConstantList(SDKChoiceHolderC& holder, std::span<const SDKLongC> values, int32_t lDefault,
                     CBaseChoiceManager* pManager) {
  holder.Set(new SDKChoiceListLongC(static_cast<int32_t>(values.size()), values.data(), lDefault, pManager));
}

void SetBuiltList(SDKChoiceHolderC& holder, std::span<const int32_t> values, CBaseChoiceManager* pManager) {
  if (values.empty()) throw ZON_ERR_PARAM;
  SetBuiltList(holder, values, values.front(), pManager);
}

void SetBuiltList(SDKChoiceHolderC& holder, std::span<const int32_t> values, int32_t lDefault,
                  CBaseChoiceManager* pManager) {
  if (values.empty()) throw ZON_ERR_PARAM;
  auto items = std::make_unique<SDKLongC[]>(values.size());
  for (size_t i = 0; i < values.size(); ++i) items[i] = values[i];
  // Built without the manager so that the set owns the copy before the manager filters it.
  auto list = std::make_unique<SDKChoiceListLongC>(static_cast<int32_t>(values.size()), items.get(), lDefault,
                                                   nullptr);
  list->SetListFlagA(true);
  items.release();
  list->Build(pManager);
  holder.Set(list.release());
}

void SetLongRange(SDKChoiceHolderC& holder, int32_t lMinimum, int32_t lMaximum, int32_t lStep, int32_t lDefault,
                  int32_t iDefaultCount, CBaseChoiceManager* pManager) {
  holder.Set(new SDKChoiceRangeC(SDKRatC(lMinimum), SDKRatC(lMaximum), SDKRatC(lStep), SDKRatC(lDefault),
                                 iDefaultCount, pManager));
}

void SetOneLong(SDKChoiceHolderC& holder, int32_t lValue) { holder.Set(new SDKChoiceOneLongC(lValue)); }
