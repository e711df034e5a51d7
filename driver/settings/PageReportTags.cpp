// The codes of the values the driver reports with its pages and to the host.
#include "driver/settings/PageReportTags.h"

#include "driver/tagcatalog/TagChoices.h"

namespace {

constexpr SDKLongC kRecognizedAngles[] = {0, 1, 2, 3, 4};
constexpr int32_t kAngleNone = 1;
constexpr SDKLongC kReportOffOn[] = {0, 1};

}  // namespace

void RecognizedAngleC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kRecognizedAngles, kAngleNone, GetChoiceManager());
}

void LastPageSideC::GetChoice(SDKChoiceHolderC& holder) { SetConstantList(holder, kReportOffOn, 0, GetChoiceManager()); }

void ScannerConnectedC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kReportOffOn, 0, GetChoiceManager());
}
