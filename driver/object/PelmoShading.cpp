// The KM-310's shading data and its cache file.
//
// Reading shading data from the scanner is slow, so each scanner has a cache file beside the
// virtual scanner: "<maker folder><module>\ShadingSTI.dat" for a still-image scanner, else
// "Shading<device number>.dat". Its layout, little-endian whatever the host:
//   offset 0  4 bytes   the scanner identifier the records belong to
//   then      records   13-byte header {data type: 1, resolution numerator: 4, denominator: 4,
//                       data length: 4} followed by the data
// A record's key is its data type and its resolution (equal in value). The file is rewritten
// whole through a temporary, so a reader never sees half a file; a record that runs past the
// end of the file ends the walk, and what follows it is dropped at the next write.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/commands/ModelBlocks.h"
#include "driver/imaging/TextFileReader.h"
#include "driver/object/GammaShading.h"
#include "driver/object/MakerFolders.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "platform/files.h"

namespace {

constexpr uint8_t kLastShadingKind = 7;
constexpr size_t kShadingPathChars = 260;
constexpr size_t kServiceIdentifierOffset = 64;

// The READ of a shading kind: data type code and data type.
struct ShadingKindRow {
  uint8_t ucCode;
  uint8_t ucType;
};
constexpr ShadingKindRow kShadingKinds[kLastShadingKind + 1] = {
    {0x90, 0x0}, {0x91, 0x7}, {0x91, 0xC}, {0x91, 0xA}, {0x91, 0x9}, {0x91, 0xC}, {0x91, 0xA}, {0x91, 0x9},
};

void AppendLittle32(std::string& out, uint32_t v) {
  for (int n = 0; n < 4; ++n) out.push_back(static_cast<char>((v >> (8 * n)) & 0xFF));
}

void AppendRecord(std::string& out, BYTE ucType, int32_t lNumerator, int32_t lDenominator, const BYTE* pData,
                  DWORD dwLength) {
  out.push_back(static_cast<char>(ucType));
  AppendLittle32(out, static_cast<uint32_t>(lNumerator));
  AppendLittle32(out, static_cast<uint32_t>(lDenominator));
  AppendLittle32(out, dwLength);
  out.append(reinterpret_cast<const char*>(pData), dwLength);
}

// The cache file opened for reading alone: a missing file is no file, not an empty one made.
void OpenForReading(TextFileReader& reader, const char* pszPath) {
  reader.m_dwDesiredAccess = GENERIC_READ;
  reader.m_dwShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
  reader.m_dwCreationDisposition = OPEN_EXISTING;
  reader.Open(pszPath);
}

bool SameShadingKey(const TextFileReader::Key& record, uint8_t ucType, const SDKRatC& resolution) {
  return record.id == ucType && static_cast<int64_t>(record.lNumerator) * resolution.GetDenominator() ==
                                    static_cast<int64_t>(record.lDenominator) * resolution.GetNumerator();
}

// The trace positions of the shading reads and of the interleave's temporary buffer, as the
// driver log has always named them.
constexpr int kReadBadKindLine = 2166;
constexpr int kReadDeleteLine = 2226;
constexpr int kReadBackBadKindLine = 2240;
constexpr int kReadBackDeleteLine = 2273;
constexpr int kDeinterleaveDeleteLine = 2140;

void LogShadingDelete(int iLine, const BYTE* pBuffer) {
  LogPrintf("PelmoNative(%d) : delete [] pbShadingData 0x%08x", iLine,
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(pBuffer)));
}

}  // namespace

BYTE* PelmoDriverC::ShadingRead(uint8_t ucKind, SDKRatC resolution) {
  if (ucKind > kLastShadingKind) {
    LogPrintf("PelmoNative(%d) : throw %d", kReadBadKindLine, static_cast<int>(ZON_ERR_SOFTWARE));
    return nullptr;
  }
  const ShadingKindRow& row = kShadingKinds[ucKind];
  const int32_t r = resolution.ToLong();
  int32_t lLength = 0;
  std::unique_ptr<BYTE[]> buffer;
  try {
    lLength = ShadingBufferBytes(r);
    if (lLength <= 0) throw ZON_ERR_SOFTWARE;
    buffer.reset(new (std::nothrow) BYTE[static_cast<size_t>(lLength)]);
    if (!buffer) throw ZON_ERR_NOMEM;
    if (IsSimulated()) {
      std::memset(buffer.get(), row.ucType == 0 ? 0x00 : 0xFF, static_cast<size_t>(lLength));
    } else {
      model::ShadingReadCDB cdb;
      cdb.DataTypeCode.Set(row.ucCode);
      cdb.DataType.Set(row.ucType);
      cdb.Resolution.Set(static_cast<uint8_t>(r / 10));
      cdb.TransferLength.Set(static_cast<uint32_t>(lLength));
      ReadDataBuffer(&cdb, buffer.get(), static_cast<uint32_t>(lLength));
    }
  } catch (int32_t iCode) {
    LogPrintf("PelmoNative(%d) : throw %d", __LINE__, static_cast<int>(iCode));
    if (buffer) LogShadingDelete(kReadDeleteLine, buffer.get());
    return nullptr;
  }
  DeinterleaveShading(buffer.get(), static_cast<uint32_t>(lLength));

  // The record replaces the file's records of the same key, under the identifier last seen. A
  // cache file that cannot be had costs the next start a read from the scanner, not this page its
  // shading: the data read is kept and returned.
  char szPath[kShadingPathChars] = "";
  if (!GetShadingFileName(szPath)) {
    LogPrintf("ShadingRead: no cache file, the data is kept");
  } else {
    std::string file;
    AppendLittle32(file, pM->m_CommandData.dwShadingIdentifier);
    TextFileReader reader;
    OpenForReading(reader, szPath);  // none yet: no records to keep
    std::vector<BYTE> data;
    for (bool bRecord = reader.ReadFirst(); bRecord; bRecord = reader.ReadNext()) {
      const TextFileReader::Key& record = reader.Current();
      if (SameShadingKey(record, row.ucType, resolution)) continue;
      // A record that runs past the end of the file ends the records kept.
      if (record.dwLength > reader.GetSize()) break;
      data.resize(record.dwLength);
      if (!reader.ReadData(data.data(), record.dwLength)) break;
      AppendRecord(file, record.id, record.lNumerator, record.lDenominator, data.data(), record.dwLength);
    }
    reader.Close();
    AppendRecord(file, row.ucType, resolution.GetNumerator(), resolution.GetDenominator(), buffer.get(),
                 static_cast<DWORD>(lLength));
    if (!km::platform::WriteFileAtomically(szPath, file)) {
      LogPrintf("ShadingRead: cache file \"%s\" not written, error %u; the data is kept", szPath,
                static_cast<unsigned>(GetLastError()));
    }
  }
  WriteLog("ShadingRead");
  return buffer.release();
}

BYTE* PelmoDriverC::ShadingReadBack(uint8_t ucKind, SDKRatC resolution) {
  if (ucKind > kLastShadingKind) {
    LogPrintf("PelmoNative(%d) : throw %d", kReadBackBadKindLine, static_cast<int>(ZON_ERR_SOFTWARE));
    return nullptr;
  }
  const ShadingKindRow& row = kShadingKinds[ucKind];
  int32_t lLength = 0;
  try {
    lLength = ShadingBufferBytes(resolution.ToLong());
  } catch (int32_t iCode) {
    LogPrintf("PelmoNative(%d) : throw %d", __LINE__, static_cast<int>(iCode));
    return nullptr;
  }
  std::unique_ptr<BYTE[]> buffer(lLength > 0 ? new (std::nothrow) BYTE[static_cast<size_t>(lLength)] : nullptr);
  if (!buffer) {
    LogPrintf("PelmoNative(%d) : throw %d", __LINE__, static_cast<int>(lLength > 0 ? ZON_ERR_NOMEM : ZON_ERR_SOFTWARE));
    return nullptr;
  }

  char szPath[kShadingPathChars] = "";
  TextFileReader reader;
  if (GetShadingFileName(szPath)) OpenForReading(reader, szPath);
  pM->m_CommandData.dwShadingIdentifier = reader.FileWord();  // 0 without a file
  TextFileReader::Key key{row.ucType, resolution.GetNumerator(), resolution.GetDenominator(), 0};
  // Only a record of the buffer's size fills it; a shorter one would leave part of the references
  // unset, so any other size counts as missing.
  const bool bFound = reader.FindKey(key) && key.dwLength == static_cast<DWORD>(lLength) &&
                      reader.ReadData(buffer.get(), static_cast<DWORD>(lLength)) != nullptr;
  reader.Close();
  if (bFound) {
    WriteLog("ShadingRead");
    return buffer.release();
  }
  LogShadingDelete(kReadBackDeleteLine, buffer.get());
  buffer.reset();
  return ShadingRead(ucKind, resolution);
}

void PelmoDriverC::DeinterleaveShading(BYTE* pBuffer, uint32_t dwSize) {
  if (!pBuffer || dwSize % 2 != 0) return;
  const uint32_t half = dwSize / 2;
  std::unique_ptr<BYTE[]> odd(new (std::nothrow) BYTE[half > 0 ? half : 1]);
  if (!odd) return;
  for (uint32_t n = 0; n < half; ++n) {
    const BYTE even = pBuffer[2 * n];
    odd[n] = pBuffer[2 * n + 1];
    pBuffer[n] = even;
  }
  std::memcpy(pBuffer + half, odd.get(), half);
  LogPrintf("PelmoNative(%d) : delete [] lpTempBuf 0x%08x", kDeinterleaveDeleteLine,
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(odd.get())));
}

char* PelmoDriverC::GetShadingFileName(char* pszPath) {
  if (!pszPath) return nullptr;
  *pszPath = '\0';
  std::string folder;
  if (km::driver::GetMakerFolder(static_cast<int32_t>(km::driver::MakerFolder::Maker), folder) != ERROR_SUCCESS) {
    return nullptr;  // never a path relative to wherever the process runs
  }
  char szModule[kShadingPathChars] = "";
  try {
    SDKGetModuleName(szModule);
  } catch (int32_t) {
    return nullptr;
  }
  std::string path = folder + szModule;
  path += IsStiDevice() ? "\\ShadingSTI.dat" : "\\Shading" + std::to_string(static_cast<int>(GetDeviceIndex())) + ".dat";
  if (path.size() >= kShadingPathChars) return nullptr;
  SDKCopyText(pszPath, path.c_str(), kShadingPathChars);
  return pszPath;
}

bool PelmoDriverC::ServiceDataChanged() {
  if (ReadServiceData(nullptr) == 0) {
    LogPrintf("ServiceDataChanged: the service data could not be read");
    return false;
  }
  const BYTE* p = pM->m_CommandData.abServiceData + kServiceIdentifierOffset;
  const uint32_t id = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                      static_cast<uint32_t>(p[2]) << 8 | p[3];
  if (id == pM->m_CommandData.dwShadingIdentifier) return false;
  pM->m_CommandData.dwShadingIdentifier = id;
  return true;
}

std::atomic<bool>& km::driver::ShadingFirstLoadTaken() {
  static std::atomic<bool> taken{false};
  return taken;
}

bool PelmoDriverC::IsFirstTime() { return !km::driver::ShadingFirstLoadTaken().exchange(true); }

const SDKHostRational* PelmoDriverC::GetDeviceDataState() { return kModelDeviceData; }
