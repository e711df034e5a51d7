// A JPEG stream as libjpeg-turbo decodes it, through the simulated scanner's page loader: the
// bytes are written to a file under the test's root and read back as an image.
#pragma once

#include <optional>
#include <string>

#include "devsim/PageLoader.h"
#include "platform/types.h"
#include "testsupport/TempRoot.h"

namespace km::test {

inline std::optional<km::devsim::Image> DecodeJpegBytes(const ScopedRoot& root, const BYTE* data, size_t length) {
  const std::string path = root.HostPath() + "/stream.jpg";
  WriteHostFile(path, std::string(reinterpret_cast<const char*>(data), length));
  std::string error;
  return km::devsim::LoadImageFile(path, 100, &error);
}

}  // namespace km::test
