// Base behaviour of the choice sets: unsupported operations and index decoding.
#include "kit/tags/SDKChoiceBaseC.h"

// Refuses each of these reads with ZON_ERR_PARAM until a derived set overrides it, and turns the
// index a caller passes into a position that derived sets can use.
const char* SDKChoiceBaseC::GetAscii(int32_t) const { throw ZON_ERR_PARAM; }
int32_t SDKChoiceBaseC::GetAsciiLen(int32_t) const { throw ZON_ERR_PARAM; }
SDKLongC SDKChoiceBaseC::GetLong(int32_t) const { throw ZON_ERR_PARAM; }
SDKRatC SDKChoiceBaseC::GetRational(int32_t) const { throw ZON_ERR_PARAM; }
const char* SDKChoiceBaseC::GetAsciiDefault() const { throw ZON_ERR_PARAM; }
SDKLongC SDKChoiceBaseC::GetLongDefault(int32_t) const { throw ZON_ERR_PARAM; }
SDKRatC SDKChoiceBaseC::GetRationalDefault(int32_t) const { throw ZON_ERR_PARAM; }
int32_t SDKChoiceBaseC::FindAscii(const char*, int32_t*) const { throw ZON_ERR_PARAM; }

int64_t SDKChoiceBaseC::DecodeIndex(int32_t index, int64_t count) {
  int64_t decoded = index;
  switch (index) {
    case ZON_CHOICE_INDEX_FIRST:
    case -1:
      decoded = 0;
      break;
    case ZON_CHOICE_INDEX_LAST:
    case -2:
      decoded = count - 1;
      break;
    case ZON_CHOICE_INDEX_STEP:
    case -3:
      // Returned ahead of the range check, so callers must test for kStepIndex before using the
      // result as a position.
      return kStepIndex;
    default:
      break;
  }
  // With a count of 5, -2 gives 4 and 5 throws. An empty set throws for first and last too.
  if (decoded < 0 || decoded >= count) throw ZON_ERR_PARAM;
  return decoded;
}
