// The scan area: four rational tags that hold it in inches (XPositionInch, YPositionInch,
// ImageWidthInch, ImageLengthInch, reached by name) and the four standard image tags that show
// it in pixels at the current resolution (XPosition 0x11E, YPosition 0x11F, ImageWidth 0x100,
// ImageLength 0x101). The pixel tags store nothing: they are computed from the inch tags, and a
// pixel value set is stored in inches. Every tag of both families is kept per Window and
// SubWindow. The model derives its own classes from the named bases below.
#pragma once

#include <cstdint>
#include <string>

#include "kit/tags/SDKTagLongC.h"
#include "kit/tags/SDKTagRatC.h"

class SDKDriverBaseC;

// An inch tag of one axis (non-zero: X) and kind (position or size). Its id is 0 (it is found by
// name), but the driver's tag table gives it a 16-bit number a host can reach it by: 0x0011
// XPositionInch, 0x0012 YPositionInch, 0x0013 ImageWidthInch, 0x0014 ImageLengthInch.
class AreaInchBaseC : public SDKTagRatC {
 public:
  AreaInchBaseC(int32_t iAxis, bool bSize) : m_iAxis(iAxis), m_bSize(bSize) {}
  uint16_t GetTagID16() override {
    const uint32_t dwId = 0x100011u + (m_iAxis != 0 ? 0u : 1u) + (m_bSize ? 2u : 0u);
    return static_cast<uint16_t>(dwId & 0xFFFF);
  }
  bool IsPublic() override { return true; }
  bool IsSticky() override { return false; }
  // Position: 0 to the room the page leaves beyond the minimum. Size: the minimum to the room
  // left behind the position, cut to the scanner's pixel limit; the default is that room uncut.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // In the unit the Units tag selects; in pixels (Units 0) the pixel tag's text.
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  // Reads the text in the selected unit (pixels at the axis's resolution) into item 0.
  void SetText(const char* pszText, uint32_t dwMask) override;
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override;

  int32_t Axis() const { return m_iAxis; }
  bool IsSize() const { return m_bSize; }

 protected:
  SDKDriverBaseC& Driver();

 private:
  int32_t m_iAxis;
  bool m_bSize;
  std::string m_Text;
  SDKIndexTagPair m_Selectors[2] = {{nullptr, "Window"}, {nullptr, "SubWindow"}};
};

class XPositionInchBaseC : public AreaInchBaseC {
 public:
  XPositionInchBaseC() : AreaInchBaseC(1, false) {}
};
class YPositionInchBaseC : public AreaInchBaseC {
 public:
  YPositionInchBaseC() : AreaInchBaseC(0, false) {}
};
class ImageWidthInchBaseC : public AreaInchBaseC {
 public:
  ImageWidthInchBaseC() : AreaInchBaseC(1, true) {}
};
class ImageLengthInchBaseC : public AreaInchBaseC {
 public:
  ImageLengthInchBaseC() : AreaInchBaseC(0, true) {}
};

// A pixel tag of one axis and kind; its values live in the matching inch tag.
class AreaPixelBaseC : public SDKTagLongC {
 public:
  AreaPixelBaseC(uint16_t wId, int32_t iAxis, bool bSize) : m_wId(wId), m_iAxis(iAxis), m_bSize(bSize) {}
  int32_t GetTagID() override { return m_wId; }
  bool IsPublic() override { return false; }
  bool IsSticky() override { return false; }
  // Position: 0 to the pixel room beyond the minimum, in position steps. Size: the minimum to
  // the room behind the position, cut to the scanner's pixel limit, in size steps.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The data area in pixels at the current resolution; the index is not used.
  int32_t GetLong(int32_t index) override;
  // Stores value / resolution inches in the inch tag; the index is not used.
  void SetLong(int32_t index, int32_t lValue) override;
  // The area on the scanner's own axes.
  int32_t DriverGetLong(int32_t index) override;
  void SetDefault() override;
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override;

 protected:
  SDKDriverBaseC& Driver();
  SDKTagBaseC& InchTag();

 private:
  uint16_t m_wId;
  int32_t m_iAxis;
  bool m_bSize;
  SDKIndexTagPair m_Selectors[2] = {{nullptr, "Window"}, {nullptr, "SubWindow"}};
};

class XPositionBaseC : public AreaPixelBaseC {
 public:
  XPositionBaseC() : AreaPixelBaseC(0x11E, 1, false) {}
};
class YPositionBaseC : public AreaPixelBaseC {
 public:
  YPositionBaseC() : AreaPixelBaseC(0x11F, 0, false) {}
};
class ImageWidthBaseC : public AreaPixelBaseC {
 public:
  ImageWidthBaseC() : AreaPixelBaseC(0x100, 1, true) {}
};
class ImageLengthBaseC : public AreaPixelBaseC {
 public:
  ImageLengthBaseC() : AreaPixelBaseC(0x101, 0, true) {}
};
