// SDKTagAsciiC: a tag whose value is a text (item 0 of the current version).
//
// GetAscii and SetAscii are the raw access; GetAsciiCheck and SetAsciiCheck the validating
// operations, as for SDKTagLongC. GetLength is the text's length with its terminator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kit/tags/CNodeListManager.h"
#include "kit/tags/SDKTagC.h"

// The longest default text the validating get hands out (without its terminator).
inline constexpr size_t SDK_TAG_DEFAULT_TEXT_MAX = 8191;

class SDKTagAsciiC : public SDKTagC<SDKAsciiC> {
 public:
  SDKTagAsciiC() = default;
  ~SDKTagAsciiC() override = default;

  SDKTagAsciiC* StoredTexts() final { return this; }

  int32_t GetType() override { return ZON_TAGTYPE_ASCII; }
  // Any text; the default is the text the tag holds now (UserGetAscii).
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledChoice(SDKChoiceHolderC& holder) override;

  // The text of item 0, or an empty text when none is held.
  const char* GetAscii() override;
  void SetAscii(const char* pszText) override {
    SDKReadMemoC::Change change(*this, ValueStore());
    Item(0) = pszText;
  }
  // A text outside a list choice reads as the list's default, copied into a buffer of the tag
  // that the next such call reuses.
  const char* GetAsciiCheck(bool bForce) override;
  void SetAsciiCheck(const char* pszText) override;
  const char* GetDisabledAscii() override { return GetDisabledValue(); }
  const char* DriverGetAscii() override { return GetAsciiCheck(true); }
  void SetDefaultOne() override;
  int32_t GetLength() override;

  virtual const char* GetDisabledValue() { return "bad; called SDKTagAsciiC::GetDisabledValue"; }
  virtual void ModifyChoiceAddFirst(const char* pszText);
  virtual void ModifyChoiceRemoveFirst(const char* pszText);
  virtual void ModifyChoiceClearFirst();
  virtual void ModifyChoiceAddSecond(const char* pszText);
  virtual void ModifyChoiceRemoveSecond(const char* pszText);
  virtual void ModifyChoiceClearSecond();

  const char* GetAsciiValue() { return GetAscii(); }

  CAsciiChoiceManager* GetChoiceManager() const { return m_pChoiceManager.get(); }

 protected:
  CAsciiChoiceManager& ChoiceManager();

 private:
  std::unique_ptr<CAsciiChoiceManager> m_pChoiceManager;
  // The choice's default text that a validating get hands out for a value outside its list (at
  // most 8,191 characters). Kept by each tag rather than once for the process: the host's thread
  // and the scan thread read text tags at the same time, and one shared buffer would let the text
  // one of them was handed be overwritten by another tag's default while it is read.
  std::string m_DefaultText;
};
