// The maker's JPEG codec library ("RuvJpgDC.dll"): its one export hands out a codec object, which
// the caller feeds JPEG data and which calls the caller back as it works. Declared once for the
// library and its callers.
//
// Feeding: the object keeps what it is fed until a whole stream (SOI through EOI) has arrived,
// then decodes it. It calls back, on the feeding thread: kHeader with the image's header (an
// IMAGEINFOHEADER whose lpBuffer is the object's decoded pixels, 8 bits per sample, grey or RGB
// in pixel order, lines padded to 4 bytes, the stream's resolution or 0); kLine once per decoded
// line (data: the line, length: its bytes); kEnd with the header, which the callee may change to
// describe another image (in and out). When the registered record's flag is not 0, the object
// then encodes the image the header describes, with the stream's quantisation tables, and hands
// out the stream in pieces through kOutput (data, length). A stream libjpeg-turbo cannot read
// makes the feeding call answer -1 with nothing called back after the failure.
#pragma once

#include <cstdint>

#include "platform/interfaces/imageheader.h"
#include "platform/types.h"

namespace km::ruvjpgdc {

inline constexpr int32_t kHeader = 1;
inline constexpr int32_t kLine = 2;
inline constexpr int32_t kEnd = 3;
inline constexpr int32_t kOutput = 4;

// The callback: context is the record's, kind one of the above; answers what the callee
// answers (the object ignores it).
using CallbackFn = int32_t (*)(void* context, int32_t kind, void* data, int32_t length);

struct CallbackRecord {
  CallbackFn pfnCallback;
  void* pContext;
  int32_t lFlag;  // not 0: encode after kEnd
};

// The codec object's operations, by their position in its table.
class IJpgDC {
 public:
  virtual void Release() = 0;                                     // 1: destroys the object
  virtual int32_t Register(const CallbackRecord* pRecord) = 0;    // 2: the last one counts
  virtual int32_t Reset() = 0;                                    // 3: drops what was fed
  virtual int32_t GetFedBytes() = 0;                              // 4: bytes kept so far
  virtual int32_t PutData(const BYTE* pData, int32_t length) = 0;  // 5: 0 or -1

 protected:
  ~IJpgDC() = default;
};

using CreateJpgDCClassObjectFn = IJpgDC* (*)();

}  // namespace km::ruvjpgdc
