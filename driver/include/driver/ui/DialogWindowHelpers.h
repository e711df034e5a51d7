// What the model's dialog handlers and RegisterDialog do to a dialog window once the kit's dialog
// engine has built it: keep it on the screen, fix some kit controls up, stand a standard trackbar
// in for every kit slider (kept in step with the slider's setting), lay the property sheet out
// around its pages and label its buttons, and draw the brightness and contrast icons beside the
// sliders.
//
// Everything here skips what is missing (an item, a child, a class, a property, a parent) and
// reports nothing; only GetSliderRange fails, for a control without a setting. The previous
// window procedures are kept in window properties ("SliderOriginalProc", "RuvWindowProc",
// "OrigProcForLostFocus", "MainTabProcChangeWind") and every replacement passes messages on.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"
#include "platform/ui/window.h"

class SDKDriverC;
class SDKTagBaseC;

namespace km::driver {

// Control ids of the dialogs the helpers act on.
inline constexpr int kItemArea = 1243;            // the basic pages' "&Area..." button
inline constexpr int kItemOptional = 1070;        // the others pages' optional check box
inline constexpr int kItemEdgeSlider = 1253;      // the edge-emphasis slider and its labels
inline constexpr int kItemEdgeSoft = 1255;
inline constexpr int kItemEdgeSharp = 1256;
inline constexpr int kSheetDefaultButton = 6;
inline constexpr int kSheetHelpButton = 9;
inline constexpr int kSheetApplyButton = 12321;

// A window of the class, the name compared without regard to case; false for a null window.
bool IsWindowOfClass(HWND hWnd, const char* pszClass);

// ---- Window placement ----

// Makes the window topmost without moving or sizing it, then (unless bStayTopmost) not topmost.
void RaiseWindow(HWND hWnd, bool bStayTopmost);
// Moves the window, its size kept and without repainting, so that it lies within the desktop.
void KeepOnScreen(HWND hWnd);

// ---- Control fix-ups ----

// The kit controls whose text is a caption: "SDKCheckBox", "SDKComboBox", "SDKPushButton",
// "SDKRadio", "SDKPreviewButton", "SDKStatic", "SDKPushDlg", "SDKPushFunc".
bool IsKitTextControl(HWND hWnd);
// Every child in Z order: a kit text control takes the non-empty text of its own first child; an
// etched line one pixel high is made two high; then FitEditToSpin.
void FixDialogChildren(HWND hDialog);
// A kit edit ("SDKEdit" over an "Edit"): its text limit, and the edit box ending just over the
// up-down control beside it.
void FitEditToSpin(HWND hWnd);
// The number after ",<Limit:" in the kit edit's text becomes the edit box's text limit.
void ApplyEditLimit(HWND hKitEdit, HWND hEditBox);
// Icon and bitmap statics sized to their pictures.
void FitStaticImages(HWND hDialog);

// ---- Sliders ----

// With every setting offering its full choice: FixChildWindow over every child, at all levels.
void FixDialogControls(SDKDriverC& driver, HWND hDialog);
// A kit slider ("SDKHSlider") gives way to a standard trackbar; then FitEditToSpin. True (the
// enumeration goes on).
bool FixChildWindow(HWND hWnd);
// The ticks of a slider's trackbar over minimum..maximum: one every lInterval values, or with
// lInterval 0 about ten (the interval count / min(count, 10), kept as a fraction); the first
// one interval past the minimum, each cut to a whole value. The page size is the interval's
// whole part.
struct SliderTicks {
  int32_t lPageSize = 0;
  std::vector<int32_t> positions;
};
SliderTicks ComputeSliderTicks(int32_t lMinimum, int32_t lMaximum, int32_t lInterval);
// The trackbar of a kit slider follows the slider's setting: range, page size, ticks, position.
void SyncTrackbar(HWND hSlider);
// The setting of a kit control's window (the control object in its user data); null when none.
SDKTagBaseC* GetControlTag(HWND hWnd);
// The choice's maximum, minimum and step of a kit control's setting; throws ZON_ERR_SOFTWARE
// for a control without a setting.
void GetSliderRange(HWND hControl, int32_t& lMaximum, int32_t& lMinimum, int32_t& lStep);

// ---- Property sheet and pages ----

// The tab control wide enough for the page's controls, the sheet sized around it.
void FitSheetToPage(HWND hPage);
// The sheet's tab control becomes the current settings window; the buttons get their texts (OK
// reads "Scan" for a TWAIN front end that wants to scan), Help is shown and answered, Apply goes.
void SetUpSheetButtons(SDKDriverC& driver, HWND hSheet);
// Default (item 6) right after Cancel in the Z order, so in the tab order.
void OrderDefaultButton(HWND hSheet);
// The Default button takes the focus when it is used.
void SubclassDefaultButton(HWND hButton);
// The sheet keeps a record of its driver until it is destroyed.
void SubclassSheetTabs(HWND hSheet, SDKDriverC& driver);
// The page's "&Area..." button is hidden and disabled unless the host's dialog request allows
// conditional buttons (dialog flag 0x2).
void HideAreaButton(SDKDriverC& driver, HWND hPage);
// Item 1070 shown at the rectangle (page coordinates) when the scanner has what it sets; else
// hidden, disabled and shrunk to nothing.
void ShowOptionalControl(SDKDriverC& driver, HWND hPage, int iLeft, int iTop, int iRight, int iBottom);
// A model's own adjustment of a dialog; this model has none.
void ExtraDialogHook(SDKDriverC& driver, HWND hDialog);

// ---- Icons and the edge-emphasis row ----

// The brightness and contrast icons over the black frames beside the sliders (items 1237 to
// 1258), then the edge-emphasis slider between its two labels.
void CreateSliderIcons(SDKDriverC& driver, HWND hDialog);
// The two labels shrunk to their texts and the slider spread between them.
void FitSliderBetweenLabels(HWND hDialog, int iSlider, int iLeftLabel, int iRightLabel);

}  // namespace km::driver
