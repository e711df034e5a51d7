// The setting class (NameC) and the member class (NameDrvC) of every member of the member table:
// the built settings from their headers, the rest as placeholders.
#pragma once

#include "driver/tagcatalog/PelmoPlaceholderC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

// Headers of built settings go here.
#include "driver/settings/BackgroundColorSetting.h"
#include "driver/settings/BatchSepSettings.h"
#include "driver/settings/BlankSkipSettings.h"
#include "driver/settings/BrightnessCompositeTags.h"
#include "driver/settings/BrightnessContrastTags.h"
#include "driver/settings/CleanupSettings.h"
#include "driver/settings/ColorEffectSettings.h"
#include "driver/settings/DriverControlTags.h"
#include "driver/settings/DoubleFeedSettings.h"
#include "driver/settings/DropOutDialog.h"
#include "driver/settings/DropOutSettings.h"
#include "driver/settings/EdgeEmphasisTags.h"
#include "driver/settings/ImageFormatTags.h"
#include "driver/settings/ExtendedTags.h"
#include "driver/settings/FeedingSettings.h"
#include "driver/settings/GammaTags.h"
#include "driver/settings/ImageModeTags.h"
#include "driver/settings/ImageQualityTags.h"
#include "driver/settings/JpegQualityTags.h"
#include "driver/settings/MarginSettings.h"
#include "driver/settings/OrientationSettings.h"
#include "driver/settings/PageDetectionSettings.h"
#include "driver/settings/PageCounterSettings.h"
#include "driver/settings/PageSizeCustomTags.h"
#include "driver/settings/PageSizeTags.h"
#include "driver/settings/PageReportTags.h"
#include "driver/settings/PanelInfoTags.h"
#include "driver/settings/PaperPathSettings.h"
#include "driver/settings/PreviewDialogSettings.h"
#include "driver/settings/ResolutionSettings.h"
#include "driver/settings/ScanAreaSettings.h"
#include "driver/settings/ScanControlSettings.h"
#include "driver/settings/SmoothingSettings.h"
#include "driver/settings/SideFeedSettings.h"
#include "driver/settings/TextEnhancementTags.h"
#include "driver/settings/UnitsSetting.h"
#include "driver/settings/UserPreference.h"
#include "driver/settings/WindowTags.h"

// Each entry of TagPlaceholders.def expands to two aliases, so PELMO_PLACEHOLDER(Foo) would give
// FooC = PelmoPlaceholderC<TagMember::Foo> and FooDrvC = PelmoTagDrvC<FooC>. The setting alias
// must come first because the member alias names it. Name has to be an enumerator of TagMember,
// spelled exactly as in TagMembers.def, or the entry does not compile; as the enumerator is the
// template argument, two members never share a placeholder type. A setting whose header above
// declares its own NameC class must have no entry in the list, since the alias would then
// redeclare that name as a different type. The macro must be defined before the list is included.
#define PELMO_PLACEHOLDER(Name)                       \
  using Name##C = PelmoPlaceholderC<TagMember::Name>; \
  using Name##DrvC = PelmoTagDrvC<Name##C>;
#include "driver/tagcatalog/TagPlaceholders.def"
#undef PELMO_PLACEHOLDER
