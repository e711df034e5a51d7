// The "comctl32.dll" module: its exports and its version record.
#include "comctl32_module.h"

#include "platform/errors.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/propsheet.h"
#include "platform/version.h"

namespace km::platform::ui {
namespace {

// Describes the module through one static table, which joins export names to the functions behind
// them and points at a version record. The table and the record are built on first use and last as
// long as the process, so the pointers handed out stay valid. The table holds the record's
// address, so a version set later through SetCommonControlsVersion shows in a table already in
// use.
const VersionString kComctlStrings[] = {{"CompanyName", "KM310 platform"},
                                        {"FileDescription", "Common controls"},
                                        {"FileVersion", "6.10"},
                                        {"OriginalFilename", "COMCTL32.DLL"}};

// Read whenever a version block is built; tests change it while no other thread reads it.
VersionRecord& ComctlVersion() {
  // The first four numbers are the file version and the next four the product version;
  // SetCommonControlsVersion overwrites both sets in place.
  static VersionRecord record{{6, 10, 7601, 0},
                              {6, 10, 7601, 0},
                              0,
                              VOS_NT_WINDOWS32,
                              VFT_DLL,
                              0,
                              0x0409,
                              0x04b0,
                              kComctlStrings,
                              sizeof(kComctlStrings) / sizeof(kComctlStrings[0])};
  return record;
}

}  // namespace

void SetCommonControlsVersion(WORD major, WORD minor, WORD build, WORD revision) {
  VersionRecord& r = ComctlVersion();
  r.fileVersion[0] = r.productVersion[0] = major;
  r.fileVersion[1] = r.productVersion[1] = minor;
  r.fileVersion[2] = r.productVersion[2] = build;
  r.fileVersion[3] = r.productVersion[3] = revision;
}

const ModuleExports* CommonControlsExports() {
  // Static because the table keeps a pointer to this array after the call returns. The count comes
  // from sizeof, so a new Export line needs no other change here.
  static const ExportEntry entries[] = {
      Export("InitCommonControlsEx", &::InitCommonControlsEx),
      Export("InitCommonControls", 17, &::InitCommonControls),
      Export("_TrackMouseEvent", &::_TrackMouseEvent),
      Export("ImageList_Create", &::ImageList_Create),
      Export("ImageList_Destroy", &::ImageList_Destroy),
      Export("ImageList_Add", &::ImageList_Add),
      Export("ImageList_AddMasked", &::ImageList_AddMasked),
      Export("ImageList_Draw", &::ImageList_Draw),
      Export("ImageList_GetImageCount", &::ImageList_GetImageCount),
      Export("ImageList_GetIconSize", &::ImageList_GetIconSize),
      Export("ImageList_GetImageInfo", &::ImageList_GetImageInfo),
      Export("ImageList_SetBkColor", &::ImageList_SetBkColor),
      Export("ImageList_GetBkColor", &::ImageList_GetBkColor),
      Export("ImageList_LoadImage", &::ImageList_LoadImage),
      Export("ImageList_LoadImageA", &::ImageList_LoadImage),
      Export("PropertySheetA", &::PropertySheet),
  };
  static const ModuleExports table{entries, sizeof(entries) / sizeof(entries[0]), nullptr, &ComctlVersion()};
  return &table;
}

}  // namespace km::platform::ui

// The classes are the window system's own and exist from its start; the call only checks its
// record, as the module does.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  // The null test must come first, as dwSize is read through the pointer. The size has to match
  // exactly: a smaller or a larger record is refused alike.
  if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// Empty because there is nothing to register and no record to check.
void InitCommonControls() {}

BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack) { return TrackMouseEvent(lpEventTrack); }
