// The image a preview test's host answers for: 425 x 550 pixels at 50 dpi.
#pragma once

#include <cstdint>

#include "kit/base/ZonCodes.h"
#include "runtime/hostobjects.h"

namespace previewhost {

// Answers a read of the image's resolution (0x11A, 0x11B) or size (0x100, 0x101) into the
// value place the data names; other values are left as they are.
inline int32_t AnswerImageRead(uint32_t id, uint32_t data) {
  auto* place = static_cast<int32_t*>(km::runtime::ResolveHostObject(data, km::runtime::HostObjectKind::Record));
  if (!place) return ZON_ERR_PARAM;
  if (id == 0x11A || id == 0x11B) {
    place[0] = 50;
    place[1] = 1;
  } else if (id == 0x100) {
    place[0] = 425;
  } else if (id == 0x101) {
    place[0] = 550;
  }
  return 0;
}

}  // namespace previewhost
