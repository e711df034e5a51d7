// The preview, dialog, host-callback, buffer and timer settings of the model. They are the kit's
// (kit/stdtags), with the model's public answers and its maximum time:
//   - PreviewResolution, PreviewMode: the driver's preview values for the image kind while
//     PreviewSpeed is on (1, the default), else 0.
//   - PreviewCallback, YieldProc: runtime handles of the host's callbacks; a reset to the
//     defaults keeps PreviewCallback.
//   - MoreSettings, ExtendedDialog: whether the driver has the More and the extended dialog.
//   - UseOldAffects: while 1 a change of resolution resets the inch area; the kit switches it off
//     around its dialogs.
//   - Bufsize {8192}, MaxTime {the private record's maximum time}, Bell {0}: values the host reads.
//   - DisableTimer: 1 stops the dialogs' timer controls.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "kit/stdtags/FeederTags.h"
#include "kit/stdtags/ResolutionTags.h"
#include "kit/stdtags/ScanControlTags.h"

class PreviewResolutionC : public PelmoTagC<PreviewResolutionBaseC, TagMember::PreviewResolution> {};
class PreviewModeC : public PelmoTagC<PreviewModeBaseC, TagMember::PreviewMode> {};
class PreviewSpeedC : public PelmoTagC<PreviewSpeedBaseC, TagMember::PreviewSpeed> {};
class PreviewCallbackC : public PelmoTagC<PreviewCallbackBaseC, TagMember::PreviewCallback> {};
class MoreSettingsC : public PelmoTagC<MoreSettingsBaseC, TagMember::MoreSettings> {};
class ExtendedDialogC : public PelmoTagC<ExtendedDialogBaseC, TagMember::ExtendedDialog> {};
class YieldProcC : public PelmoTagC<YieldProcBaseC, TagMember::YieldProc> {};
class UseOldAffectsC : public PelmoTagC<UseOldAffectsBaseC, TagMember::UseOldAffects> {};
class BufsizeC : public PelmoTagC<BufsizeBaseC, TagMember::Bufsize> {};

class MaxTimeC : public PelmoTagC<MaxTimeBaseC, TagMember::MaxTime> {
 public:
  // The one value of the private record's maximum time (the kit's 10 without a record).
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class BellC : public PelmoTagC<BellBaseC, TagMember::Bell> {};
class DisableTimerC : public PelmoTagC<DisableTimerBaseC, TagMember::DisableTimer> {};

using PreviewResolutionDrvC = PelmoTagDrvC<PreviewResolutionC>;
using PreviewModeDrvC = PelmoTagDrvC<PreviewModeC>;
using PreviewSpeedDrvC = PelmoTagDrvC<PreviewSpeedC>;
using PreviewCallbackDrvC = PelmoTagDrvC<PreviewCallbackC>;
using MoreSettingsDrvC = PelmoTagDrvC<MoreSettingsC>;
using ExtendedDialogDrvC = PelmoTagDrvC<ExtendedDialogC>;
using YieldProcDrvC = PelmoTagDrvC<YieldProcC>;
using UseOldAffectsDrvC = PelmoTagDrvC<UseOldAffectsC>;
using BufsizeDrvC = PelmoTagDrvC<BufsizeC>;
using MaxTimeDrvC = PelmoTagDrvC<MaxTimeC>;
using BellDrvC = PelmoTagDrvC<BellC>;
using DisableTimerDrvC = PelmoTagDrvC<DisableTimerC>;
