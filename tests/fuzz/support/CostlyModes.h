// The mutation of a target whose input's first byte chooses a costly mode (an instance started or
// ended afresh costs several ordinary inputs). The fuzzer's mutations seldom touch the first byte:
// once inputs of such a mode join the corpus, their mutations would keep it, and a run could
// spend most of its time starting instances. After the fuzzer's own mutation, an input that is
// costly (`costly(data, size)`) stays so once in `keep` mutations; else its first byte becomes the
// cheap mode the target gives for it (`cheap(byte)`), and the rest of the input runs on the kept
// instances.
//
// The replay build (support/ReplayMain.cpp) has no fuzzer: it never mutates, and the fuzzer's
// mutation is only declared there.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace km::fuzz {

template <class Costly, class Cheap>
size_t MutateKeepingCostlyModesRare(uint8_t* data, size_t size, size_t maxSize, unsigned int seed, unsigned int keep,
                                     Costly costly, Cheap cheap) {
  size = LLVMFuzzerMutate(data, size, maxSize);
  if (size > 0 && seed % keep != 0 && costly(data, size)) data[0] = cheap(data[0]);
  return size;
}

}  // namespace km::fuzz
