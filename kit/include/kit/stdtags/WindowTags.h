// The kit's built-in classes of the window selector tags: Window selects the scan window (0 the
// common settings, 1 .. n front, -1 .. -m back windows), SubWindow a settings area inside it, and
// WindowCountFront, WindowCountBack and SubWindowCount say how many there are. Units and
// SnapCoords are global tags that stay settable whichever window is selected.
//
// The model's classes give Window its id and the Window and window-count tags their choices.
#pragma once

#include <cstdint>
#include <string>

#include "kit/tags/SDKTagLongC.h"

inline constexpr uint16_t TAG_WINDOWCOUNTFRONT = 0x6AC;
inline constexpr uint16_t TAG_WINDOWCOUNTBACK = 0x6AB;
inline constexpr uint16_t TAG_SUBWINDOWCOUNT = 0x6AF;
inline constexpr uint16_t TAG_UNITS = 0x128;
inline constexpr uint16_t TAG_SNAPCOORDS = 0x0010;

// Selecting a window always starts at its main settings area: setting Window sets SubWindow to 0.
class WindowBaseC : public SDKTagLongC {
 public:
  bool IsPublic() override { return false; }
  bool IgnoredForWindow() override { return false; }
  void SetLong(int32_t index, int32_t lValue) override;
};

// SubWindow: the list {0} (a model may widen it); value 0 reads "Scan Area", any other value v
// "Settings Area v".
class SubWindowBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_SUBWINDOW; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The settings-area text of choice entry n, at most 255 characters. It stays valid until the
  // next call on this tag.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;

 private:
  // Kept by each tag rather than once for the process: every driver instance has its SubWindow
  // tag, and one shared buffer would let one caller's text be overwritten by another's (another
  // driver's, on another host thread) while it is read.
  std::string m_AreaText;
};

class WindowCountFrontBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_WINDOWCOUNTFRONT; }
  bool IgnoredForWindow() override { return false; }
};

class WindowCountBackBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_WINDOWCOUNTBACK; }
  bool IgnoredForWindow() override { return false; }
};

// SubWindowCount: 0 .. the largest SubWindow value, one value per window.
class SubWindowCountBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_SUBWINDOWCOUNT; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override;

 private:
  SDKIndexTagPair m_IndexTags[1] = {{nullptr, "Window"}};
};

// Units: {0, 1, 2, 3}, default 1; reads 0 while unavailable.
class UnitsBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_UNITS; }
  bool IsPublic() override { return true; }
  bool IgnoredForWindow() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
};

// SnapCoords: {0, 1}, default 1; available while Units is not 0. Its id is 0: the host finds it
// under the table id 0x0010.
class SnapCoordsBaseC : public SDKTagLongC {
 public:
  uint16_t GetTagID16() override { return static_cast<uint16_t>(0x100010 & 0xFFFF); }
  bool IsPublic() override { return true; }
  bool IsAvailable() override;
  bool IgnoredForWindow() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
};
