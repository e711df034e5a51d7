// The mutation of a target some of whose inputs are costly (an instance started or ended afresh,
// or one the input leaves unfit to keep, costs several ordinary inputs). The fuzzer's mutations
// seldom touch what makes an input costly (its first byte, which chooses the mode, say): once such
// inputs join the corpus, their mutations would keep it, and a run could spend most of its time
// starting instances. After the fuzzer's own mutation, an input that is costly
// (`costly(data, size)`) stays so once in `keep` mutations; else the target makes it a cheap one
// in place (`cheapen(data, size)`: the first byte a cheap mode, say), and the rest of the input
// runs on the kept instances.
//
// The replay build (support/ReplayMain.cpp) has no fuzzer: it never mutates, and the fuzzer's
// mutation is only declared there.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace km::fuzz {

template <class Costly, class Cheapen>
size_t MutateKeepingCostlyModesRare(uint8_t* data, size_t size, size_t maxSize, unsigned int seed, unsigned int keep,
                                     Costly costly, Cheapen cheapen) {
  size = LLVMFuzzerMutate(data, size, maxSize);
  if (size > 0 && seed % keep != 0 && costly(data, size)) cheapen(data, size);
  return size;
}

}  // namespace km::fuzz
