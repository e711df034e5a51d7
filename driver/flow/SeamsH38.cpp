// Plain bodies of page-flow operations whose own bodies are built elsewhere.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::ScanForwardTagsProc(uint32_t dwFlags) { SDKDriverBaseC::ScanForwardTags(dwFlags); }
int32_t SDKDriverC::HandleBatchSepIssue(int32_t) { return 0; }
void SDKDriverC::HandleBatchSep() {}
bool SDKDriverC::TwainExecBatchSep(bool) { return false; }
