// The member table and the tag members of a driver object: member order and registration, name
// and id lookup, value types, public answers and TWAIN numbers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "kit/base/ZonCodes.h"
#include "kit/stdtags/FeederTags.h"
#include "tagcatalog_fakes.h"

namespace {

using catalogtest::CatalogDriverC;

// The members of the driver object in declaration order, written out independently of the table.
const char* const kMemberOrder =
    "Configurations Config_1 ScannerID Rescan DefaultPageSize Feeder ScanType TwainScanMode "
    "ManualTimeout NopageTimeout MaxPages ScanAhead ScanAheadMaxPages ScanAheadPages Window SubWindow "
    "SubWindowCount WindowCountFront WindowCountBack PageSize XResolution YResolution ScanOrientation "
    "DataOrientation PageOrientation FeedOrientation TotalOrientation SnapCoords XPositionInch "
    "YPositionInch ImageWidthInch ImageLengthInch XPosition YPosition ImageWidth ImageLength Mode "
    "SamplesPerPixel BitsPerSample PhotoMetric ScanBitsPerPixel ModeLimit Compression Group3Options "
    "KFactor PlanarConfiguration FillOrder Dither ColorReductMethod ColorMap BrightnessAuto "
    "BrightnessManual Brightness ContrastAuto ContrastManual Contrast PreviewResolution PreviewMode "
    "PreviewSpeed PreviewCallback MoreSettings ExtendedDialog YieldProc UseOldAffects Bufsize MaxTime "
    "Bell DisableTimer JobSepDetected DetectJobSep DocumentPlace TwainScanTypeAuto TwainDocumentPlace "
    "ScanningSide ScanAheadEx ManualFeedEx ManualFeedDlg FeedOption NotSeparateButton TagBlankSkip "
    "TagBlankSkipMode BlankSkipCompatible BlankSkipSlice BlankSkipSliceEx BlankSkipSliceCompatible "
    "BlankSkipSliceNew ReverseScanType TagReadPage ScanSide TagScanWait TagScanWaitDlg "
    "TagBatchPartition AutoNewFile TagBatchPartitionEx TwainScanModeEx FrontBack TagScannedPageCount "
    "TagFeedCount FeederAlignment DuplexOrientation RuvScanOrientation DetectDoubleFeedThickness "
    "DetectDoubleFeedUltrasonic DetectStaple DetectDoubleFeedLength DetectDoubleFeedPosition "
    "DetectDoubleFeedIndifferentStartPositionY_Left DetectDoubleFeedIndifferentEndPositionY_Left "
    "DetectDoubleFeedIndifferentStartPositionY_Center DetectDoubleFeedIndifferentEndPositionY_Center "
    "DetectDoubleFeedIndifferentStartPositionY_Right DetectDoubleFeedIndifferentEndPositionY_Right "
    "VerifyCount DocumentDetected AutoDeskew DeskewEx ScanMixture FeederMaxWidth FeederMaxLength "
    "FeederJamless TransferMode FeederPauseType NonSeparationFeed BackgroundColor DetectPageType "
    "TwainDetectPageType DetectPageTypeAmount DispDetectPageTypeAmount DetectPageTypeThreshold "
    "DispDetectPageTypeThreshold GammaColor GammaGrayFront GammaGrayBack GammaGrayLength "
    "GammaRedFront GammaGreenFront GammaBlueFront GammaRedBack GammaGreenBack GammaBlueBack "
    "GammaRedLength GammaGreenLength GammaBlueLength GammaMode GammaModeGrayFront GammaModeGrayBack "
    "GammaModeRedFront GammaModeGreenFront GammaModeBlueFront GammaModeRedBack GammaModeGreenBack "
    "GammaModeBlueBack GammaFactor GammaFactorLong GammaFactorGrayFront GammaFactorGrayBack "
    "GammaFactorRedFront GammaFactorGreenFront GammaFactorBlueFront GammaFactorRedBack "
    "GammaFactorGreenBack GammaFactorBlueBack Gamma GammaOpenDialogEnabled PageWidthInch "
    "PageLengthInch PageWidth PageLength TagAutoSize TagAutoSizeMedthod TagAutoSizeMedthodEx "
    "TagAutoSizeOption PageSizeEx Margin Marginmm MarginLengthEx ImageWidthPlusMargin "
    "ImageLengthPlusMargin CustomPageSize CustomPageWidthInch CustomPageLengthInch AddPageSizeEnabled "
    "DeletePageSizeEnabled BorderModeMethod BorderMarginMM BorderMode TagSpreadSize TagRotationPage "
    "RecognizeDirection RecognizedAngle PageSizeLegal PageSizeRotated LastPageSide TagGomiErase "
    "TagNotchErase MedianFilter RuvDeskew DeskewCompatible CropDetect CropMethod EdgeEmphasis "
    "EdgeEmphasisIntensity EdgeEmphasisEx AEAdjustment BrightnessEx ContrastEx FilterTextEnhancedEx "
    "FilterTextEnhanced FilterTextEnhancedMode FilterTextEnhancedModeDlg FilterEnhancedColorFeeder "
    "FilterEnhancedColorFlatbed FilterEnhancedColor FilterEnhancedColorInternal "
    "FilterIncreaseThinLine TextEnhanceBrightness TextEnhanceContrast TextEnhanceContrastExtended "
    "FilterAsc FilterAscBrightness TagDeleteHole TagImageQuality TagMoireRemove "
    "TransparentAndGroundColorRemoveEnable TransparentAndGroundColorRemoveManual "
    "ScannerMemoryCheckComment ColorEmphasis ColorEmphasisFront ColorEmphasisBack DropOut "
    "DropOutFront DropOutBack ColorEffectTitle ColorEffect ColorEffectFront ColorEffectBack "
    "EmbossEnhance DropOutRGB DropOutRange CustomDropoutDialogFrontEnabled "
    "CustomDropoutDialogBackEnabled TransparencyType Units OptionUnit UserPreference "
    "AddUserPreferenceEnabled UserPreferenceEnabled ModeEx ACDBinaryMode ACDBrightness ACDContrast "
    "LastError PanelType PanelMode PrescanMode TagPreScan ScannerProductInfo ScannerButton "
    "DriverIcon16 DriverIcon32 StartButtonColor PanelStatusText BrightnessManualFront "
    "BrightnessAutoFront BrightnessFront BrightnessBackEnabled BrightnessManualBack "
    "BrightnessAutoBack BrightnessBack ContrastManualFront ContrastAutoFront ContrastFront "
    "ContrastBackEnabled ContrastManualBack ContrastAutoBack ContrastBack ContrastAutoUser "
    "ContrastManualUser ContrastUser ScannerPanelCounter ScannerTotalCounter JpegCompressionFactor "
    "TwainJpegQuality TransferHighJpegQuality TwainBatchsepDlg TwainBrightness TwainMultistream "
    "TwainYieldProc WindowIndexedTags DisableTags CustomDialog E_DocumentTag ExtendedTag "
    "ScannerConnected ";

// Splits at runs of white space, so the blank that ends the member list adds no empty word. A
// blank missing between two of the joined literals would fuse two names into one and lower the
// count.
std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A member's name in the table's exact spelling and the number its GetTwainInfo must answer. The
// number needs 32 bits, since several, such as 0x50102D, do not fit in 16.
struct TwainCase {
  const char* name;
  uint32_t number;
};

// Every setting offered to TWAIN, in the order of the numbers.
const TwainCase kTwainNumbers[] = {{"FeederAlignment", 0x50102D},
                                   {"TwainBrightness", 0x801123},
                                   {"DeskewCompatible", 0x701151},
                                   {"TwainJpegQuality", 0x201153},
                                   {"TagAutoSize", 0x8000},
                                   {"TagBlankSkip", 0x8001},
                                   {"BlankSkipSliceCompatible", 0x8002},
                                   {"ManualFeedEx", 0x8003},
                                   {"TagScanWait", 0x8004},
                                   {"Margin", 0x8006},
                                   {"Marginmm", 0x8007},
                                   {"DropOut", 0x8008},
                                   {"EdgeEmphasisIntensity", 0x8009},
                                   {"TagGomiErase", 0x800B},
                                   {"TagNotchErase", 0x800C},
                                   {"RuvDeskew", 0x800D},
                                   {"ReverseScanType", 0x800E},
                                   {"TagBatchPartition", 0x800F},
                                   {"EdgeEmphasis", 0x8011},
                                   {"LastError", 0x8012},
                                   {"JobSepDetected", 0x8013},
                                   {"AEAdjustment", 0x8014},
                                   {"PanelType", 0x8015},
                                   {"PanelMode", 0x8016},
                                   {"PrescanMode", 0x8017},
                                   {"TagPreScan", 0x8018},
                                   {"NopageTimeout", 0x18019},
                                   {"BlankSkipSlice", 0x801A},
                                   {"CropDetect", 0x8025},
                                   {"CropMethod", 0x8026},
                                   {"OptionUnit", 0x18028},
                                   {"FilterTextEnhancedEx", 0x8029},
                                   {"ScannerButton", 0x1802A},
                                   {"MedianFilter", 0x802B},
                                   {"DriverIcon16", 0x1802D},
                                   {"DriverIcon32", 0x1802E},
                                   {"BorderMode", 0x8031},
                                   {"ColorEmphasis", 0x8032},
                                   {"FilterEnhancedColor", 0x8033},
                                   {"Window", 0x8034},
                                   {"TagScannedPageCount", 0x8035},
                                   {"TagFeedCount", 0x8036},
                                   {"TagSpreadSize", 0x8037},
                                   {"RecognizeDirection", 0x803B},
                                   {"TagAutoSizeMedthod", 0x803C},
                                   {"DuplexOrientation", 0x803D},
                                   {"DetectDoubleFeedThickness", 0x803E},
                                   {"DetectDoubleFeedLength", 0x803F},
                                   {"DetectDoubleFeedUltrasonic", 0x8040},
                                   {"FilterIncreaseThinLine", 0x8041},
                                   {"DetectStaple", 0x8042},
                                   {"VerifyCount", 0x8043},
                                   {"StartButtonColor", 0x8044},
                                   {"PanelStatusText", 0x8045},
                                   {"WindowCountFront", 0x8049},
                                   {"WindowCountBack", 0x804A},
                                   {"TagAutoSizeOption", 0x804C},
                                   {"PageSizeLegal", 0x804F},
                                   {"PageSizeRotated", 0x8050},
                                   {"DocumentDetected", 0x18051},
                                   {"ScannerPanelCounter", 0x8052},
                                   {"ScannerTotalCounter", 0x8053},
                                   {"PageSizeEx", 0x8055},
                                   {"AutoDeskew", 0x8056},
                                   {"TextEnhanceBrightness", 0x8057},
                                   {"FilterAsc", 0x8058},
                                   {"FilterAscBrightness", 0x8059},
                                   {"TwainBatchsepDlg", 0x805A},
                                   {"ScanMixture", 0x805B},
                                   {"EmbossEnhance", 0x805C},
                                   {"FilterTextEnhancedMode", 0x805D},
                                   {"TwainScanTypeAuto", 0x805E},
                                   {"FeederMaxWidth", 0x1805F},
                                   {"FeederMaxLength", 0x18060},
                                   {"TwainYieldProc", 0x8061},
                                   {"TwainDocumentPlace", 0x8062},
                                   {"LastPageSide", 0x18063},
                                   {"DisableTags", 0x8064},
                                   {"TagDeleteHole", 0x8065},
                                   {"DropOutRGB", 0x8066},
                                   {"DropOutRange", 0x8067},
                                   {"FeederJamless", 0x8068},
                                   {"DataOrientation", 0x8069},
                                   {"TransferMode", 0x806A},
                                   {"TextEnhanceContrast", 0x806B},
                                   {"TwainDetectPageType", 0x806C},
                                   {"DetectPageTypeAmount", 0x806E},
                                   {"DetectPageTypeThreshold", 0x806F},
                                   {"TagMoireRemove", 0x8070},
                                   {"TagBlankSkipMode", 0x8075},
                                   {"BlankSkipSliceNew", 0x8076},
                                   {"TransparentAndGroundColorRemoveEnable", 0x8077},
                                   {"TransparentAndGroundColorRemoveManual", 0x8078},
                                   {"TagImageQuality", 0x8079},
                                   {"TransferHighJpegQuality", 0x807A}};

// Works on its own copy of the text. Each character goes through unsigned char because tolower is
// undefined for negative values other than EOF, which a signed char could give.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Compares the table row by row with the separate list above. A member added, removed or moved
// must therefore be changed in both places, and the counts below with it.
TEST(TagMemberTable, ListsTheMembersInDeclarationOrder) {
  const std::vector<std::string> expected = Words(kMemberOrder);
  // Checks the written list itself first, so a name lost or fused in the literals is not mistaken
  // for a fault of the table.
  ASSERT_EQ(expected.size(), 294u);
  // Must be fatal: the loop below runs to kTagMemberCount and indexes the expected list with it,
  // which would read past the end if the table were longer.
  ASSERT_EQ(kTagMemberCount, expected.size());
  // The expected side is a std::string, so this compares the text and not the pointers.
  for (size_t i = 0; i < kTagMemberCount; ++i) EXPECT_EQ(kTagMembers[i].pszName, expected[i]) << "row " << i;
  // The first catalogue ends with its 101st member.
  EXPECT_STREQ(kTagMembers[kTagMemberCountFirstCatalogue - 1].pszName, "RuvScanOrientation");
  // The count of the first catalogue is also the index of the first row after it: rows 0 to 100
  // belong to it, and row 101 is this one.
  EXPECT_STREQ(kTagMembers[kTagMemberCountFirstCatalogue].pszName, "DetectDoubleFeedThickness");
}

// Names are compared in lower case because the lookup ignores case: "Mode" and "MODE" as two rows
// would leave one of them unreachable.
TEST(TagMemberTable, NamesAndIdsAreUnique) {
  std::set<std::string> names;
  std::set<uint16_t> ids;
  for (const TagMemberInfo& info : kTagMembers) {
    EXPECT_TRUE(names.insert(Lower(info.pszName)).second) << info.pszName;
    // Id 0 means that the row has no id, and several rows share it, so only other ids have to be
    // unique.
    if (info.wTagID) {
      EXPECT_TRUE(ids.insert(info.wTagID).second) << info.pszName;
    }
  }
}

// Looks each name up, then looks its id up and expects the very same row, so the two searches have
// to agree.
TEST(TagMemberTable, FindsMembersByNameWithoutRegardToCaseAndById) {
  struct Case {
    const char* name;
    uint16_t id;
  };
  // Holds one name in three spellings of case across two members, and three members with id 0 that
  // are found by name alone.
  const Case cases[] = {{"Configurations", 0x600}, {"configurations", 0x600}, {"XRESOLUTION", 0x11A},      {"Mode", 0},
                        {"DocumentPlace", 0},      {"E_DocumentTag", 0},      {"ScannerConnected", 0x1728}};
  for (const Case& c : cases) {
    const TagMemberInfo* info = FindTagMemberInfo(c.name);
    ASSERT_NE(info, nullptr) << c.name;
    // The row keeps the table's own spelling, so both sides are lowered: "XRESOLUTION" finds the
    // row "XResolution".
    EXPECT_EQ(Lower(info->pszName), Lower(c.name));
    EXPECT_EQ(info->wTagID, c.id) << c.name;
    // Id 0 is left out because searching for it answers null, as checked below, even for a member
    // found by name.
    if (c.id) {
      EXPECT_EQ(FindTagMemberInfoById(c.id), info) << c.name;
    }
  }
  EXPECT_EQ(FindTagMemberInfo("NoSuchTag"), nullptr);
  // The start of "Mode" alone must not match; the whole name has to be given.
  EXPECT_EQ(FindTagMemberInfo("Mod"), nullptr);
  // Rows with id 0 exist, so a plain search would stop at the first of them; 0 has to be refused
  // instead.
  EXPECT_EQ(FindTagMemberInfoById(0), nullptr);
  EXPECT_EQ(FindTagMemberInfoById(0x7FFF), nullptr);
}

// Only two rows may carry the conditional mark. A new member whose id comes and goes with a
// capability has to be added to the expected names here.
TEST(TagMemberTable, MarksTheIdsThatDependOnACapability) {
  for (const TagMemberInfo& info : kTagMembers) {
    const bool conditional = info.flags == TagMemberFlags::CondId;
    const bool expected =
        std::strcmp(info.pszName, "ManualTimeout") == 0 || std::strcmp(info.pszName, "Group3Options") == 0;
    // Tested in both directions: a mark missing on one of the two fails, and so does a mark on
    // another row.
    EXPECT_EQ(conditional, expected) << info.pszName;
  }
  // The table holds the full id even for a conditional member. Whether a driver's member answers
  // it or 0 is decided in GetTagID, as the fix-up test shows.
  EXPECT_EQ(TagMemberInfoOf(TagMember::ManualTimeout).wTagID, 0x6A6);
  EXPECT_EQ(TagMemberInfoOf(TagMember::Group3Options).wTagID, 0x124);
}

// GoogleTest builds a new fixture for each test, so options, record flags and ids set by one test
// do not reach the next. The members' value storage is not built here; a test that stores values
// calls InitializeMembers first.
class TagMembersTest : public ::testing::Test {
 protected:
  CatalogDriverC driver;
};

// Nothing but the construction of the driver has run at this point, so the entries seen here are
// those made while its tag set was built.
TEST_F(TagMembersTest, RegisterInMemberOrderWithoutIds) {
  ASSERT_EQ(driver.m_nTags, static_cast<int32_t>(kTagMemberCount));
  for (size_t i = 0; i < kTagMemberCount; ++i) {
    const SDKTagEntry& entry = driver.m_pTags[i];
    // The position in the driver's list, the enumerator's value and the table row are one and the
    // same index. Code that goes from a row to a member relies on this.
    EXPECT_EQ(entry.pTag, &driver.tags.Member(static_cast<TagMember>(i))) << kTagMembers[i].pszName;
    EXPECT_STREQ(entry.pTag->GetName(), kTagMembers[i].pszName);
    // FixUpTagIDs fills in the ids later; until then a search by id finds nothing.
    EXPECT_EQ(entry.wTagID, 0) << "ids are stored when the driver starts";
    // The driver object has several bases, so the expected address is that of its SDKTagDriverC
    // part, which may differ from the address of the whole object.
    EXPECT_EQ(entry.pTag->GetDriver(), static_cast<SDKTagDriverC*>(&driver));
  }
  // The members are the set's own data members, in declaration order.
  EXPECT_EQ(&driver.tags.Member(TagMember::Configurations), &driver.tags.Configurations);
  EXPECT_EQ(&driver.tags.Member(TagMember::ScannerConnected), &driver.tags.ScannerConnected);
  // The last member of the first catalogue must lie before the first of the next, so the memory
  // order also holds where the two meet. The addresses are compared as void pointers because the
  // members may have different types.
  EXPECT_LT(static_cast<void*>(&driver.tags.RuvScanOrientation),
            static_cast<void*>(&driver.tags.DetectDoubleFeedThickness));
}

// Runs in three stages: by name before any id is stored, by id after the fix-up with both
// conditions met, and again with the conditions taken away.
TEST_F(TagMembersTest, AreFoundByNameAndAfterTheIdFixUpById) {
  for (const TagMemberInfo& info : kTagMembers) {
    SDKTagBaseC& member = driver.tags.Member(TagMemberOf(info));
    EXPECT_EQ(driver.GetTagByName(info.pszName), &member) << info.pszName;
    // The whole name in capitals must reach the same member, so the driver's lookup ignores case
    // as the table's does.
    std::string upper = info.pszName;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(driver.GetTagByName(upper.c_str()), &member) << upper;
  }
  // An unknown name throws an int32_t here, whereas FindTagMemberInfo answers null for it. An
  // unknown id does not throw: FindTag answers null.
  EXPECT_THROW(driver.GetTagByName("NoSuchTag"), int32_t);
  EXPECT_EQ(driver.FindTag(0x600), nullptr) << "before the fix-up no id is known";

  // ManualTimeout has its id while the scan options offer manual feed with a time-out,
  // Group3Options while the scanner codes G3.
  driver.m_dwScanOptions = SDK_SCANOPTION_MANUALFEED | SDK_SCANOPTION_FEEDTIMEOUT;
  driver.m_bG3OneDim = 1;
  // The two options have to be set before this call, since it stores the ids in the driver's
  // entries. Set later, they would leave ManualTimeout and Group3Options without the ids that the
  // loop below expects.
  driver.FixUpTagIDs();
  // SnapCoords and the inch area keep the id 0 but the table numbers them for a host.
  const std::map<TagMember, uint16_t> tableNumbered = {
      {TagMember::SnapCoords, 0x10},     {TagMember::XPositionInch, 0x11},   {TagMember::YPositionInch, 0x12},
      {TagMember::ImageWidthInch, 0x13}, {TagMember::ImageLengthInch, 0x14}};
  for (const TagMemberInfo& info : kTagMembers) {
    SDKTagBaseC& member = driver.tags.Member(TagMemberOf(info));
    const auto numbered = tableNumbered.find(TagMemberOf(info));
    // The five members listed above are expected under their own numbers, the others under the id
    // of their row.
    const uint16_t wTableId = numbered != tableNumbered.end() ? numbered->second : info.wTagID;
    // Two ids are told apart: the one the member answers and the one its entry holds. For
    // SnapCoords the member answers 0, while the entry holds 0x10 and FindTag(0x10) finds it.
    EXPECT_EQ(member.GetTagID(), info.wTagID) << info.pszName;
    EXPECT_EQ(driver.m_pTags[TagMemberIndex(TagMemberOf(info))].wTagID, wTableId) << info.pszName;
    // An entry with id 0 can be reached by name only, so there is no search by id to check.
    if (wTableId) {
      EXPECT_EQ(driver.FindTag(wTableId), &member) << info.pszName;
    }
  }
  // Without those options ManualTimeout is reached by name only.
  driver.m_dwScanOptions = SDK_SCANOPTION_MANUALFEED;
  // FixUpTagIDs is not called again, so GetTagID works its answer out from the options each time.
  // Taking away the time-out option alone is enough to turn 0x6A6 into 0.
  EXPECT_EQ(driver.tags.ManualTimeout.GetTagID(), 0);
  driver.m_bG3OneDim = 0;
  // Goes back to 0 in the same way when one-dimensional G3 is switched off, although the row still
  // holds 0x124.
  EXPECT_EQ(driver.tags.Group3Options.GetTagID(), 0);
  // A tag reached by name only has no id.
  EXPECT_EQ(driver.tags.Mode.GetTagID(), 0);
  EXPECT_EQ(driver.tags.DocumentPlace.GetTagID(), 0);
  EXPECT_EQ(driver.GetTagByName("DocumentPlace"), &driver.tags.DocumentPlace);
}

// Checks the members that have a number and also that the rest answer 0, so a setting newly
// offered to TWAIN must be added to the list above.
TEST_F(TagMembersTest, AnswerTheirTwainNumbers) {
  std::map<std::string, uint32_t> expected;
  // emplace refuses a name that is already there, so a name listed twice fails here instead of
  // hiding its second number.
  for (const TwainCase& c : kTwainNumbers) EXPECT_TRUE(expected.emplace(c.name, c.number).second) << c.name;
  ASSERT_EQ(expected.size(), 95u);
  for (const TagMemberInfo& info : kTagMembers) {
    auto it = expected.find(info.pszName);
    // A name misspelt in the list does not go unnoticed: its real member is then expected to
    // answer 0 and fails with its true number.
    const uint32_t number = it == expected.end() ? 0 : it->second;
    EXPECT_EQ(static_cast<uint32_t>(driver.tags.Member(TagMemberOf(info)).GetTwainInfo()), number) << info.pszName;
  }
  // The number does not follow the value or the availability.
  driver.InitializeMembers();
  // The value storage must exist before this. Naming the base class calls its SetLong directly,
  // without virtual dispatch, so an override in the member's own class does not run.
  driver.tags.PanelMode.SDKTagLongC::SetLong(0, 2);  // stored only: this driver shows no panel
  // Changes the second thing the number must not depend on; the checks below repeat three numbers
  // from the list.
  driver.SetIgnoreAvailability(true);
  EXPECT_EQ(driver.tags.PanelMode.GetTwainInfo(), 0x8016);
  EXPECT_EQ(driver.tags.TwainBrightness.GetTwainInfo(), 0x801123);
  EXPECT_EQ(driver.tags.DriverIcon16.GetTwainInfo(), 0x1802D);
  // A tag id is not a TWAIN number: XResolution has the id 0x11A but answers 0 here.
  EXPECT_EQ(driver.tags.XResolution.GetTwainInfo(), 0);
}

// Compares the live answers of the members with their rows. The row describes the member with its
// capabilities present, so these are switched on first.
TEST_F(TagMembersTest, HaveTheValueTypePublicAndStickyAnswersOfTheirRow) {
  // The model's page-type detection and jam-less feeding, whose capabilities decide four public
  // answers.
  driver.record.m_bDetectPageType = driver.record.m_DetectPageTypeAmount.bEnabled = 1;
  // The fake driver hands this record out through SettingsRecord, so the flags have to be set
  // before the members are asked.
  driver.record.m_DetectPageTypeThreshold.bEnabled = 1;
  driver.record.m_abTransferFeatures[0] = 1;
  for (const TagMemberInfo& info : kTagMembers) {
    SDKTagBaseC& member = driver.tags.Member(TagMemberOf(info));
    // What is neither long nor rational counts as text, so a further value type would need its own
    // branch here.
    const int32_t type = info.type == TagValueType::Long       ? ZON_TAGTYPE_LONG
                         : info.type == TagValueType::Rational ? ZON_TAGTYPE_RATIONAL
                                                               : ZON_TAGTYPE_ASCII;
    EXPECT_EQ(member.GetType(), type) << info.pszName;
    // Four of these answers hold only with the flags set above; with them off, the members would
    // no longer agree with their rows.
    EXPECT_EQ(member.IsPublic(), info.bPublic) << info.pszName;
    EXPECT_EQ(member.IsSticky(), info.bSticky) << info.pszName;
  }
  // Where the public answer is not the kit's rule (an id other than 0).
  struct Case {
    TagMember member;
    bool isPublic;
  };
  // Written out apart from the table, so a row and its member changed together still fail here.
  // Configurations has the id 0x600 and is not public, while SnapCoords and DocumentPlace have the
  // id 0 and are.
  const Case cases[] = {{TagMember::Configurations, false},   {TagMember::SnapCoords, true},
                        {TagMember::DocumentPlace, true},     {TagMember::DetectDoubleFeedPosition, true},
                        {TagMember::UserPreference, true},    {TagMember::BorderMode, false},
                        {TagMember::TwainJpegQuality, false}, {TagMember::ColorEffect, false},
                        {TagMember::GammaModeBlueBack, true}, {TagMember::FeederJamless, true},
                        {TagMember::ScanMixture, false},      {TagMember::FilterTextEnhancedEx, false}};
  for (const Case& c : cases)
    EXPECT_EQ(driver.tags.Member(c.member).IsPublic(), c.isPublic) << TagMemberInfoOf(c.member).pszName;
  // Fixed values again, independent of the rows: the page size and the image length are not
  // sticky, the mode is.
  EXPECT_FALSE(driver.tags.PageSize.IsSticky());
  EXPECT_FALSE(driver.tags.ImageLength.IsSticky());
  EXPECT_TRUE(driver.tags.Mode.IsSticky());
}

// Ties the count the set reports to the answers it gives member by member, without fixing a
// number, so the test holds as placeholders are replaced.
TEST_F(TagMembersTest, PlaceholdersAreListedAndCounted) {
  size_t placeholders = 0;
  // Each true answer adds 1, so the sum is the number of placeholders.
  for (size_t i = 0; i < kTagMemberCount; ++i) placeholders += PelmoTagSetC::IsPlaceholder(static_cast<TagMember>(i));
  EXPECT_EQ(placeholders, PelmoTagSetC::PlaceholderCount());
  // While UserPreference is a placeholder the change hook of the set does nothing.
  if (PelmoTagSetC::IsPlaceholder(TagMember::UserPreference)) {
    // Called on members whose value storage has not been built, which holds only for the
    // placeholder; hence the condition around it.
    EXPECT_NO_THROW(driver.tags.ClearSelection());
  }
}

// Both drivers live at the same time, so a registration kept in shared state, or one that went to
// the wrong driver, would show.
TEST(TagMembers, OfTwoDriversRegisterEachWithItsOwnDriver) {
  CatalogDriverC first;
  CatalogDriverC second;
  ASSERT_EQ(first.m_nTags, second.m_nTags);
  // The same name must lead to a different object in each driver.
  EXPECT_EQ(first.GetTagByName("Window"), &first.tags.Window);
  EXPECT_EQ(second.GetTagByName("Window"), &second.tags.Window);
  // The second driver is the telling one, as it was built while the first was already registered.
  EXPECT_EQ(second.tags.Window.GetDriver(), static_cast<SDKTagDriverC*>(&second));
  // Driver gives the PelmoTagDriverC part and GetDriver the SDKTagDriverC part. These are
  // different bases of one object, so each is compared after a cast to its own type.
  EXPECT_EQ(&second.tags.Window.Driver(), static_cast<PelmoTagDriverC*>(&second));
}

}  // namespace
