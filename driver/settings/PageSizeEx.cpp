// PageSizeEx: automatic page-size detection and the page sizes in one list.
#include <cstring>
#include <new>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/flow/SideState.h"
#include "driver/settings/PageSizeTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceListC.h"

namespace {

// The id the scan panel knows the page size by.
constexpr uint16_t kPageSizeExPanelID = 0x50E;
// The position word of the detection entry: bit 31 set (any negative word stands for the
// detection), the extra entry's number 1 in the low half.
constexpr int32_t kPageSizeExDetection = static_cast<int32_t>(0x80000001u);

}  // namespace

PageSizeExC::~PageSizeExC() { FreeEntries(); }

void PageSizeExC::FreeEntries() {
  LogPrintf("PageSizeEx(%d) : delete [] m_pChoiceItem 0x%08x", __LINE__, LoggedAddress(m_pChoiceItem.get()));
  m_pChoiceItem.reset();
  LogPrintf("PageSizeEx(%d) : delete [] m_pLandScape 0x%08x", __LINE__, LoggedAddress(m_pLandScape.get()));
  m_pLandScape.reset();
  LogPrintf("PageSizeEx(%d) : delete [] m_pPageSizeIndex 0x%08x", __LINE__, LoggedAddress(m_pPageSizeIndex.get()));
  m_pPageSizeIndex.reset();
  LogPrintf("PageSizeEx(%d) : delete [] m_pCustom 0x%08x", __LINE__, LoggedAddress(m_pCustom.get()));
  m_pCustom.reset();
  m_nCount = 0;
}

void PageSizeExC::BuildList() {
  PelmoTagDriverC& driver = Driver();
  // The scan panel hears nothing of the build: the switch of its updates is held down until the
  // list stands, on every exit.
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  struct PanelHold {
    PelmoTagDriverC& driver;
    bool bHeld;
    int32_t lKept;
    ~PanelHold() {
      if (bHeld) driver.ExchangePanelNotify(lKept);
    }
  } hold{driver, pRecord && pRecord->m_pRuvPanel, 0};
  if (hold.bHeld) hold.lKept = driver.ExchangePanelNotify(0);

  FreeEntries();

  // PageSize keeps its value around the reading of its choice. Where the reading changed it, the
  // saved value is restored (which applies the size again); otherwise the saved level is only
  // dropped, so an area set inside the selected size stays as it is.
  PelmoTagSetC& tags = driver.Tags();
  PageSizeDrvC& pageSize = tags.PageSize;
  const std::string selected = pageSize.SDKTagAsciiC::GetAscii();
  pageSize.SaveValue();
  struct PageSizeKept {
    PageSizeDrvC& pageSize;
    const std::string& selected;
    ~PageSizeKept() {
      try {
        if (pageSize.SDKTagAsciiC::GetAscii() == selected) {
          pageSize.FlushValue();
        } else {
          pageSize.RestoreValue();
        }
      } catch (int32_t) {
        // The value as the reading left it; the level saved above is gone either way.
      }
    }
  } kept{pageSize, selected};

  SDKChoiceHolderC holder;
  pageSize.GetChoice(holder);
  const int32_t n = holder.Get() ? holder->GetCount() : 0;
  const size_t room = 1 + 2 * static_cast<size_t>(n);
  std::unique_ptr<SDKAsciiChoiceItemC[]> items(new (std::nothrow) SDKAsciiChoiceItemC[room]);
  std::unique_ptr<uint8_t[]> landscape(new (std::nothrow) uint8_t[room]());
  std::unique_ptr<int32_t[]> positions(new (std::nothrow) int32_t[room]());
  std::unique_ptr<uint8_t[]> custom(new (std::nothrow) uint8_t[room]());
  if (!items || !landscape || !positions || !custom) throw ZON_ERR_NOMEM;
  int32_t count = 0;
  if (tags.TagAutoSize.IsAvailable()) {
    items[count] = SDKAsciiChoiceItemC(kPageSizeAutoDetection);
    positions[count++] = kPageSizeExDetection;
  }
  for (int32_t k = 0; k < n; ++k) {
    const char* text = holder->GetAscii(k);
    items[count] = SDKAsciiChoiceItemC(text ? text : "");
    positions[count] = k;
    custom[count++] = pageSize.IsCustom(k) ? 1 : 0;
  }
  m_pChoiceItem = std::move(items);
  m_pLandScape = std::move(landscape);
  m_pPageSizeIndex = std::move(positions);
  m_pCustom = std::move(custom);
  m_nCount = count;
}

void PageSizeExC::EnsureList() {
  const bool bAvailable = Driver().Tags().TagAutoSize.IsAvailable();
  if (bAvailable != m_bAutoSizeAvailable) {
    m_bAutoSizeAvailable = bAvailable;
    m_nCount = 0;
  }
  if (m_nCount == 0) BuildList();
}

void PageSizeExC::GetChoice(SDKChoiceHolderC& holder) {
  EnsureList();
  if (m_nCount == 0) {
    SDKTagAsciiC::GetChoice(holder);
    return;
  }
  holder.Set(new SDKChoiceListAsciiC(m_nCount, m_pChoiceItem.get(), m_pChoiceItem[0], GetChoiceManager()));
}

const char* PageSizeExC::GetChoiceText(int32_t n, uint32_t dwMask) {
  if (n >= 0 && n < m_nCount && m_pLandScape && m_pLandScape[n]) return m_pChoiceItem[n].GetText();
  return SDKTagAsciiC::GetChoiceText(n, dwMask);
}

int32_t PageSizeExC::FindEntry(const char* pszText) {
  if (!pszText) return -1;
  for (int32_t i = 0; i < m_nCount; ++i) {
    const char* own = m_pChoiceItem[i].GetText();
    const char* shown = GetChoiceText(i, 0);
    if ((shown && std::strcmp(shown, pszText) == 0) || (own && std::strcmp(own, pszText) == 0)) return i;
  }
  return -1;
}

const char* PageSizeExC::GetAscii() {
  PelmoTagSetC& tags = Driver().Tags();
  if (tags.TagAutoSize.GetLong(0) == 1) return kPageSizeAutoDetection;
  EnsureList();
  const char* current = tags.PageSize.GetAscii();
  m_Text = current ? current : "";
  if (m_nCount == 0) return m_Text.c_str();
  int32_t i = FindEntry(m_Text.c_str());
  if (i < 0) i = 0;
  m_Text = m_pChoiceItem[i].GetText() ? m_pChoiceItem[i].GetText() : "";
  return m_Text.c_str();
}

void PageSizeExC::SetAscii(const char* pszText) {
  EnsureList();
  int32_t i = FindEntry(pszText);
  std::string text = pszText ? pszText : "";
  if (i >= 0) {
    text = m_pChoiceItem[i].GetText() ? m_pChoiceItem[i].GetText() : "";
  } else {
    i = 0;
  }
  SDKTagAsciiC::SetAscii(text.c_str());
  PelmoTagSetC& tags = Driver().Tags();
  if (i < m_nCount) {
    const int32_t k = m_pPageSizeIndex[i];
    if (k < 0) {
      tags.TagAutoSize = 1;
    } else {
      tags.TagAutoSize = 0;
      SDKChoiceHolderC holder;
      tags.PageSize.GetChoice(holder);
      if (holder.Get() && k < holder->GetCount()) {
        const std::string name = holder->GetAscii(k) ? holder->GetAscii(k) : "";
        tags.PageSize.SetAscii(name.c_str());
      }
    }
    Driver().SendSettingsToPanel(kPageSizeExPanelID, PELMO_PANEL_SETTING_CHANGED);
  }
  if (DriverPrivateData* pRecord = Driver().SettingsRecord()) km::driver::GetSideState(*pRecord, true);
}
