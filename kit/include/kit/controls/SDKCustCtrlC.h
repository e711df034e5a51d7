// SDKCustCtrlC: the base of every kit control.
//
// A kit control is a window of a class the kit registers while its dialogs are open (the
// wrapper, "SDKCheckBox", "SDKStatic", ...). The wrapper's class procedure makes one control
// object and, filling the wrapper, one standard child control; the object reads the wrapper's
// text (the control text: the tag it edits, a value, a caption, a mask, list filters and
// properties), binds the tag, shows its value and writes the user's changes back. The object
// lives in the wrapper's GWL_USERDATA from WM_CREATE to WM_DESTROY and in the driver's list of
// live controls, so that SDKDriverBaseC::UpdateControls refreshes every control (Update) after
// any change.
//
// Control texts: "Tag[%m][|mask],Param,Label..." with an optional "%n%" before the tag, and an
// optional XML part "<?xml ...?><properties name='value' .../>" that the reader cuts off first.
// Failures are negative codes thrown as int32_t; the class procedures catch them.
#pragma once

#include <cstdint>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "platform/types.h"
#include "platform/ui/gdi.h"
#include "platform/ui/window.h"

class SDKTagBaseC;
class SDKChoiceBaseC;
class SDKCommonControlsC;

class SDKCustCtrlC : public SDKControlListNodeC {
 public:
  class SDKControlProperties;
  // One name="value" attribute of a properties element. Setting a text frees the old copy and
  // keeps a copy of the new one, or nothing for a null or empty text (so an empty value reads
  // as absent).
  class SDKControlProperty {
   public:
    SDKControlProperty() = default;
    // The value is kept only when the name was.
    SDKControlProperty(const char* pszName, const char* pszValue);
    virtual ~SDKControlProperty();
    SDKControlProperty(const SDKControlProperty&) = delete;
    SDKControlProperty& operator=(const SDKControlProperty&) = delete;

    void SetName(const char* pszName);
    void SetValue(const char* pszValue);
    const char* GetName() const { return m_pszName; }
    const char* GetValue() const { return m_pszValue; }
    SDKControlProperty* GetNext() const { return m_pNext; }

   private:
    friend class SDKControlProperties;
    char* m_pszName = nullptr;
    char* m_pszValue = nullptr;
    SDKControlProperty* m_pNext = nullptr;
  };

  // The attributes of a text's properties element, in the order of the text.
  class SDKControlProperties {
   public:
    SDKControlProperties() = default;
    virtual ~SDKControlProperties();
    SDKControlProperties(const SDKControlProperties&) = delete;
    SDKControlProperties& operator=(const SDKControlProperties&) = delete;

    void Clear();
    // The first "<" of the text at which "<?xml" begins (any case), or null.
    static const char* FindXml(const char* pszText);
    // Reads the first "<properties " element after "<?xml" whose text ends in "/>"; true when
    // it gave any attribute.
    bool Parse(const char* pszText);
    // The first property whose name begins with pszName (any case), or null.
    SDKControlProperty* Find(const char* pszName) const;
    // Reads name="value" attributes up to "/>"; a syntax error ends the reading and keeps the
    // attributes read before it. A name read again takes the later value.
    void ParseAttributes(const char* pszText);
    SDKControlProperty* GetFirst() const { return m_pFirst; }

   private:
    void Store(const char* pszName, const char* pszValue);
    SDKControlProperty* m_pFirst = nullptr;
  };

  SDKCustCtrlC();
  SDKCustCtrlC(const SDKCustCtrlC&) = delete;
  SDKCustCtrlC& operator=(const SDKCustCtrlC&) = delete;

  // ---- Virtual operations, in slot order ----
  // Refreshes the control from its tag: at creation and after every change.
  virtual void Update() = 0;
  virtual ~SDKCustCtrlC();
  // Splits a control text (without its XML part) into the tag name, param, label, mask and the
  // two list filters.
  virtual void ParseText(const char* pszText);
  // Whether a display text is one the bound tag accepts: an entry of its list (or any masked
  // value), a value of its range on a step, or anything for a choice that takes any value.
  virtual bool IsValidValueText(const char* pszText);
  virtual void OnPush() {}
  virtual bool IsPushControl() { return false; }
  // The version of a module file as the common-controls library keeps it ({0, 0} and false
  // when unknown), and the comparison with a version.
  virtual bool GetFileVersion(const char* pszFile, int32_t& iMajor, int32_t& iMinor);
  virtual bool IsVersionAtLeast(const char* pszFile, int32_t iMajor, int32_t iMinor);
  // The older block form "<name:value>": the first "<" after up to iCount separators, and the
  // block named pszName (case-sensitive) as "<name:value" without its ">", valid until the next
  // lookup; null when absent.
  virtual const char* SkipToProperties(const char* pszText, int32_t iCount, char cSeparator);
  virtual const char* FindProperty(const char* pszText, const char* pszName, int32_t iCount, char cSeparator);
  // Shows or hides the tag's related dialog items, and enables them as the child is.
  virtual void ShowRelatedItems(bool bShow);
  virtual COLORREF GetTextColor();
  virtual COLORREF GetBackColor();
  // Repaints the child when the colours changed since they were last applied.
  virtual void RefreshColors();
  virtual bool IsPreviewControl() { return false; }
  // Gives the focus to the next (else the previous) visible, enabled tab stop beside the child
  // (or the wrapper): 0, or ZON_ERR_UNKNOWN when there is none. Nothing unless the focus is on
  // the child or that window.
  virtual int32_t MoveFocus(bool bFromWrapper);
  // Reads the text's properties element: "textcolor" and "backcolor"; false without one.
  virtual bool ParseProperties(const char* pszText);

  // ---- The common window procedure of the wrapper classes ----
  static LRESULT DefWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // ---- Control texts ----
  static const char* FindXml(const char* pszText) { return SDKControlProperties::FindXml(pszText); }
  // A colour: a named colour, a system colour name, "0x" and hexadecimal digits, or a decimal
  // number; names match the first one they begin, in any case.
  static COLORREF ParseColor(const char* pszValue);
  // The value of a property, or null.
  const char* GetProperty(const char* pszName) const;

  // ---- Helpers of the control classes ----
  // The styles a button wrapper hands its child: visible, group and tab stop.
  static constexpr DWORD kButtonWrapperStyles = WS_VISIBLE | WS_GROUP | WS_TABSTOP;
  // A heap copy (new[]) of length characters of a text, one byte longer than needed; null
  // without memory.
  static char* OwnedCopy(const char* psz, size_t length);
  // The wrapper window (the child's parent, or the child itself for a control whose wrapper is
  // its only window); null before the child exists.
  HWND GetWrapper() const;
  // Links the control at the front of the driver's list (DefWndProc does it at WM_CREATE).
  void Attach(SDKDriverBaseC* pDriver);
  // The localised form of a text of the control (the text itself without a translation; "" for
  // null), looked up inside the driver's resource context.
  std::string Localise(const char* pszText) const;
  // The caption of a button while the driver shows tag labels: "Tag#<id>  Val=<value>", or
  // "[<name>]  Val=<value>" for a tag without an id.
  std::string TagLabelCaption(const char* pszValue) const;
  // The caption of a button while the driver shows tag labels, without a value: "Tag#<id>", or
  // "tag[<name>]" for a tag without an id.
  std::string TagIdCaption() const;
  // Sets the text of the child and of the wrapper.
  void SetTexts(const char* pszText);
  // The caption of a button that opens a dialog or a sheet, on child and wrapper: its tag's id
  // while the driver shows tag labels, else its localised label, else the localised fallback
  // (nothing when that is null).
  void SetOpenerCaption(const char* pszFallback);
  // The bound tag decides: shown and enabled as IsTagEnabled says while it can be set, with its
  // related items; else disabled and hidden with them.
  void FollowTag();
  // Disabled and hidden, with the tag's related items when a tag is bound.
  void HideWithRelatedItems();
  // A child of the wrapper's size and id, without text, of a window class and style.
  static HWND CreateChildOver(HWND hWrapper, const CREATESTRUCT* pCreate, const char* pszClass, DWORD dwStyle);
  // Inverts a focus rectangle one pixel outside a wrapper, in its parent (a second call erases it).
  static void ToggleWrapperFocus(HWND hWrapper);
  // Shows (or hides) and enables (or disables) the child and the wrapper together.
  void ShowBoth(bool bShow);
  void EnableBoth(bool bEnable);
  // The common-controls library of the driver's dialogs, or null.
  SDKCommonControlsC* GetCommonControls() const;
  // The position of the tag's value text (masked) among its choice texts, or -1: with more than
  // ten entries first guessed from the first two read as numbers (evenly spaced lists cost one
  // comparison), then searched in order.
  int32_t FindValueIndex(uint32_t dwMask);
  // The number of entries of the tag's choice.
  int32_t ChoiceCount();
  // Whether entry i of the choice is listed under the text's filters: the first and the last
  // always, every entry without a filter or of a text tag; else a value (a rational's whole
  // part) of which the prefix number is a multiple, or that is a multiple of the suffix number.
  // A value of 0 and a suffix of 0 list nothing.
  bool IsListedEntry(SDKChoiceBaseC& choice, int32_t i);
  bool HasListFilter() const { return m_lDivisorOf != -1 || m_lMultipleOf != -1; }
  // A list entry (or value) as the lists show it: itself, or after the tag's label in tag-label
  // mode ("[tag#<id>] ", "[tag<name>] " for a tag without an id).
  std::string ListEntryText(const char* pszText) const;
  // The answer of a colour request from the child: the common procedure's brush, with the
  // control's text and background colours in the DC.
  static LRESULT AnswerColours(SDKCustCtrlC* pControl, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // Enabled when the tag is available, no scan runs and the tag is not ignored for the window.
  bool IsTagEnabled();
  // A failure code of a tag write in the host's result form (codes -65536..-1 carry the
  // driver's error tag in the low 16 bits).
  int32_t HostResultOf(int32_t lCode) const;
  // The push of a button that stands for one value: the focus to the child, the localised value
  // text (the param) written to the tag with the mask (a refusal shown in the host's result
  // form), then every control refreshed.
  void WriteValueText();
  // The object of a wrapper being created, with the properties of its whole text read; null
  // when it cannot be allocated (the wrapper is then refused).
  template <class T>
  static T* NewControl(const CREATESTRUCT* pCreate) {
    T* control = SDKNew<T>();
    if (control) control->ParseProperties(pCreate->lpszName);
    return control;
  }
  // The end of a list control's creation, once its list is filled: the tag's value (or its tag
  // label) as the text of child and wrapper; hidden and disabled when the tag cannot be set.
  void ShowCreatedValue();
  // Registers (and unregisters) a wrapper class with the kit's module, a system-colour
  // background (COLOR_* + 1) and a class style.
  static void RegisterControlClass(const char* pszName, WNDPROC pfnProc, int iBackground, UINT uStyle = 0);
  // The same with a stock brush (GetStockObject's index) as the background.
  static void RegisterStockBrushClass(const char* pszName, WNDPROC pfnProc, int iStockBrush, UINT uStyle);
  static void UnregisterControlClass(const char* pszName);

  // ---- Data ----
  HFONT m_hFont = nullptr;
  HWND m_hChild = nullptr;
  char* m_pszTagName = nullptr;
  char* m_pszParam = nullptr;
  char* m_pszLabel = nullptr;
  COLORREF m_crTextColor;
  COLORREF m_crBackColor;
  COLORREF m_crAppliedTextColor;
  COLORREF m_crAppliedBackColor;
  uint32_t m_dwMask = 0;
  int32_t m_lDivisorOf = -1;
  int32_t m_lMultipleOf = -1;
  uint8_t m_bFirstUpdate = 1;
  uint8_t m_bChildIsWrapper = 0;  // the control makes no child: m_hChild is the wrapper
  SDKTagBaseC* m_pTag = nullptr;
  SDKDriverBaseC* m_pDriver = nullptr;
  SDKControlProperties m_Properties;

 private:
  char m_szFoundBlock[1024] = "";
};
