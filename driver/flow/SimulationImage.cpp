// The made-up page of the simulated connection "None": no scanner answers, so the page the reads
// hand out is prepared here before each page and prescan, from the image settings.
#include <cstdint>
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgDataC.h"

namespace {

constexpr int32_t kSimulationTiffJpeg = 6;   // the Compression setting's JPEG
constexpr int32_t kSimulationFromLength = 1;  // the page's byte count, handed out as mid grey

}  // namespace

void SDKDriverC::FreeSimulationImage() {
  DriverPrivateData& data = *pM;
  DriverCommandData& command = data.m_CommandData;
  const int64_t width = SettingLong(TagMember::ImageWidth);
  const int64_t length = SettingLong(TagMember::ImageLength);
  const int64_t bps = SettingLong(TagMember::BitsPerSample);
  const int64_t spp = SettingLong(TagMember::SamplesPerPixel);
  command.dwSimulationDelivered = 0;
  if (width <= 0 || length <= 0 || bps <= 0 || spp <= 0) {
    // Settings that describe no page: nothing to hand out.
    command.dwSimulationSize = 0;
    command.lSimulationSource = kSimulationFromLength;
    return;
  }
  if (SettingLong(TagMember::Compression) == kSimulationTiffJpeg) {
    if (!data.m_SimulationImageData.empty())
      LogPrintf("delete pM->m_pSimulationImageData 0x%08x", LoggedAddress(data.m_SimulationImageData.data()));
    std::unique_ptr<SDKMsgDataBaseC> image(CreateJpegImage(static_cast<LONG>(width), static_cast<LONG>(length),
                                                           static_cast<LONG>(bps), static_cast<LONG>(spp)));
    data.m_SimulationImageData.assign(image->GetPtr(), image->GetPtr() + image->GetSize());
    command.pSimulationImage = data.m_SimulationImageData.data();
    command.dwSimulationSize = static_cast<uint32_t>(data.m_SimulationImageData.size());
    command.lSimulationSource = kSimulationFromSettings;
    return;
  }
  // The line's bytes of one sample, the lines and the samples; both sides read from one count.
  uint64_t bytes = static_cast<uint64_t>((width * bps + 7) / 8) * static_cast<uint64_t>(length) *
                   static_cast<uint64_t>(spp);
  if (data.m_bDuplex) bytes *= 2;
  command.dwSimulationSize = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
  command.lSimulationSource = kSimulationFromLength;
}
