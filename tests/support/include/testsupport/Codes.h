// The code a call throws, as the driver's error codes are thrown: 0 when it returns.
#pragma once

#include <cstdint>

namespace km::test {

template <class Body>
int32_t CodeOf(Body&& body) {
  try {
    body();
  } catch (int32_t code) {
    return code;
  }
  return 0;
}

}  // namespace km::test
