// The JPEG codec library on libjpeg-turbo: decodes the stream it is fed, line by line, calls its
// user back and encodes the image its user hands back with the stream's own tables.
//
// A whole stream fed in one call is decoded where it lies; the decoded pixels are not cleared
// before the decoder writes them; the encoder writes its stream in pieces of kOutputPiece bytes
// straight to the user, without gathering it first. A user that keeps the decoded page and wants
// no stream back shrinks the header at the end to one pixel, which is all that is coded then.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "platform/interfaces/ruvjpgdc.h"
#include "platform/modules.h"

namespace {

using namespace km::ruvjpgdc;

constexpr size_t kOutputPiece = 0x10000;

struct CodecError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void CodecFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<CodecError*>(cinfo->err)->jump, 1); }
void CodecQuiet(j_common_ptr, int) {}

// The first FF at or after p, or end.
const BYTE* NextFF(const BYTE* p, const BYTE* end) {
  const void* at = p < end ? std::memchr(p, 0xFF, static_cast<size_t>(end - p)) : nullptr;
  return at ? static_cast<const BYTE*>(at) : end;
}

// True when the bytes hold an EOI marker after an SOI.
bool HasWholeStream(const BYTE* p, size_t n) {
  const BYTE* const end = p + n;
  const BYTE* at = p;
  for (;; ++at) {
    at = NextFF(at, end);
    if (end - at < 2) return false;
    if (at[1] == 0xD8) break;
  }
  for (at += 2;; ++at) {
    at = NextFF(at, end);
    if (end - at < 2) return false;
    if (at[1] == 0xD9) return true;
  }
}

// The encoder's destination: a piece buffer handed to the user each time it fills, and the rest
// at the end.
struct PieceDestination {
  jpeg_destination_mgr mgr;
  void (*pfnPiece)(void* context, BYTE* data, size_t length);
  void* pContext;
  BYTE piece[kOutputPiece];
};

void PieceStart(j_compress_ptr c) {
  auto* d = reinterpret_cast<PieceDestination*>(c->dest);
  d->mgr.next_output_byte = d->piece;
  d->mgr.free_in_buffer = kOutputPiece;
}

boolean PieceFull(j_compress_ptr c) {
  auto* d = reinterpret_cast<PieceDestination*>(c->dest);
  d->pfnPiece(d->pContext, d->piece, kOutputPiece);
  PieceStart(c);
  return TRUE;
}

void PieceEnd(j_compress_ptr c) {
  auto* d = reinterpret_cast<PieceDestination*>(c->dest);
  const size_t n = kOutputPiece - d->mgr.free_in_buffer;
  if (n) d->pfnPiece(d->pContext, d->piece, n);
}

class JpgDC final : public IJpgDC {
 public:
  void Release() override { delete this; }
  int32_t Register(const CallbackRecord* pRecord) override {
    if (!pRecord) return -1;
    m_Record = *pRecord;
    return 0;
  }
  int32_t Reset() override {
    m_Fed.clear();
    return 0;
  }
  int32_t GetFedBytes() override { return static_cast<int32_t>(m_Fed.size()); }
  int32_t PutData(const BYTE* pData, int32_t length) override {
    if (length < 0 || (length > 0 && !pData)) return -1;
    if (m_Fed.empty()) {
      // A whole stream in one piece: decoded where it lies.
      if (!HasWholeStream(pData, static_cast<size_t>(length))) return Keep(pData, length);
      return Decode(pData, static_cast<size_t>(length)) ? 0 : -1;
    }
    if (Keep(pData, length) != 0) return -1;
    if (!HasWholeStream(m_Fed.data(), m_Fed.size())) return 0;
    const int32_t result = Decode(m_Fed.data(), m_Fed.size()) ? 0 : -1;
    m_Fed.clear();
    return result;
  }

 private:
  int32_t Keep(const BYTE* pData, int32_t length) {
    try {
      m_Fed.insert(m_Fed.end(), pData, pData + length);
    } catch (const std::bad_alloc&) {
      return -1;
    }
    return 0;
  }

  int32_t Call(int32_t kind, void* data, int32_t length) {
    return m_Record.pfnCallback ? m_Record.pfnCallback(m_Record.pContext, kind, data, length) : 0;
  }

  bool Decode(const BYTE* pStream, size_t size) {
    jpeg_decompress_struct d;
    CodecError err;
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = CodecFail;
    err.mgr.emit_message = CodecQuiet;
    if (setjmp(err.jump)) {
      jpeg_destroy_decompress(&d);
      return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, pStream, static_cast<unsigned long>(size));
    jpeg_read_header(&d, TRUE);
    // Which table each component uses (the component records go when the decoding finishes).
    // The frame header's numbers are the stream's word: a component count past what a frame
    // holds, or a table number past the four a stream can define, refuses the stream (the
    // decoder itself checks a table only for the components a scan reaches).
    if (d.num_components < 1 || d.num_components > MAX_COMPONENTS) {
      jpeg_destroy_decompress(&d);
      return false;
    }
    int componentTable[MAX_COMPONENTS] = {};
    for (int c = 0; c < d.num_components; ++c) {
      const int table = d.comp_info[c].quant_tbl_no;
      if (table < 0 || table >= NUM_QUANT_TBLS) {
        jpeg_destroy_decompress(&d);
        return false;
      }
      componentTable[c] = table;
    }
    const int components = d.num_components;
    const int spp = d.num_components == 1 ? 1 : 3;
    d.out_color_space = spp == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d);
    const size_t row = static_cast<size_t>(d.output_width) * static_cast<size_t>(spp);
    const size_t sync = (row + 3) & ~size_t{3};
    // The decoder writes every line; only the padding after each is cleared here.
    const size_t bytes = sync * d.output_height;
    if (bytes > m_PixelBytes) {
      m_Pixels.reset();
      m_PixelBytes = 0;
      m_Pixels.reset(new (std::nothrow) BYTE[bytes]);
      if (!m_Pixels) {
        jpeg_destroy_decompress(&d);
        return false;
      }
      m_PixelBytes = bytes;
    }
    BYTE* const pixels = m_Pixels.get();
    if (sync > row) {
      for (size_t y = 0; y < d.output_height; ++y) std::memset(pixels + y * sync + row, 0, sync - row);
    }
    IMAGEINFOHEADER header{};
    header.dwSize = sizeof(header);
    header.lpBuffer = pixels;
    header.lWidth = static_cast<LONG>(d.output_width);
    header.lHeight = static_cast<LONG>(d.output_height);
    header.lSync = static_cast<LONG>(sync);
    header.dwBufferSize = static_cast<DWORD>(bytes);
    header.lBps = 8;
    header.lSpp = spp;
    const bool dpi = d.density_unit == 1;
    header.lXResolution = dpi ? d.X_density : 0;
    header.lYResolution = dpi ? d.Y_density : 0;
    Call(kHeader, &header, static_cast<int32_t>(sizeof(header)));
    while (d.output_scanline < d.output_height) {
      JSAMPROW line = pixels + sync * d.output_scanline;
      jpeg_read_scanlines(&d, &line, 1);
      Call(kLine, line, static_cast<int32_t>(sync));
    }
    jpeg_finish_decompress(&d);
    // The tables go with the stream: kept before the decoder goes.
    JQUANT_TBL tables[NUM_QUANT_TBLS];
    bool has[NUM_QUANT_TBLS] = {};
    for (int i = 0; i < NUM_QUANT_TBLS; ++i) {
      if (d.quant_tbl_ptrs[i]) {
        tables[i] = *d.quant_tbl_ptrs[i];
        has[i] = true;
      }
    }
    jpeg_destroy_decompress(&d);

    Call(kEnd, &header, static_cast<int32_t>(sizeof(header)));
    if (m_Record.lFlag == 0) return true;
    return Encode(header, tables, has, componentTable, components);
  }

  bool Encode(const IMAGEINFOHEADER& h, const JQUANT_TBL* tables, const bool* has, const int* componentTable,
              int components) {
    if (!h.lpBuffer || h.lWidth <= 0 || h.lHeight <= 0 || h.lSync <= 0 || h.lBps != 8 || (h.lSpp != 1 && h.lSpp != 3) ||
        static_cast<int64_t>(h.dwBufferSize) < static_cast<int64_t>(h.lSync) * h.lHeight) {
      return false;
    }
    // A line shorter than its pixels (a user that wants no stream back leaves one byte of one
    // pixel) is coded from a copy of its bytes, the samples it lacks 0.
    const size_t lineBytes = static_cast<size_t>(h.lWidth) * static_cast<size_t>(h.lSpp);
    const size_t syncBytes = static_cast<size_t>(h.lSync);
    std::vector<BYTE> shortLine;
    if (syncBytes < lineBytes) {
      try {
        shortLine.assign(lineBytes, 0);
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    jpeg_compress_struct c;
    CodecError err;
    std::unique_ptr<PieceDestination> dest(new (std::nothrow) PieceDestination);
    if (!dest) return false;
    dest->mgr.init_destination = PieceStart;
    dest->mgr.empty_output_buffer = PieceFull;
    dest->mgr.term_destination = PieceEnd;
    dest->pfnPiece = [](void* context, BYTE* data, size_t length) {
      static_cast<JpgDC*>(context)->Call(kOutput, data, static_cast<int32_t>(length));
    };
    dest->pContext = this;
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = CodecFail;
    err.mgr.emit_message = CodecQuiet;
    if (setjmp(err.jump)) {
      jpeg_destroy_compress(&c);
      return false;
    }
    jpeg_create_compress(&c);
    c.dest = &dest->mgr;
    c.image_width = static_cast<JDIMENSION>(h.lWidth);
    c.image_height = static_cast<JDIMENSION>(h.lHeight);
    c.input_components = h.lSpp;
    c.in_color_space = h.lSpp == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    for (int i = 0; i < NUM_QUANT_TBLS; ++i) {
      if (!has[i]) continue;
      if (!c.quant_tbl_ptrs[i]) c.quant_tbl_ptrs[i] = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(&c));
      // A stream may carry a zero step, which decodes but which no encoder can divide by: it is
      // coded as 1, the finest step.
      for (int k = 0; k < DCTSIZE2; ++k)
        c.quant_tbl_ptrs[i]->quantval[k] = std::max<UINT16>(tables[i].quantval[k], 1);
      c.quant_tbl_ptrs[i]->sent_table = FALSE;
    }
    if (components == c.num_components) {
      for (int k = 0; k < c.num_components; ++k) {
        if (has[componentTable[k]]) c.comp_info[k].quant_tbl_no = componentTable[k];
      }
    }
    if (h.lXResolution > 0 && h.lYResolution > 0) {
      c.density_unit = 1;
      c.X_density = static_cast<UINT16>(h.lXResolution);
      c.Y_density = static_cast<UINT16>(h.lYResolution);
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = h.lpBuffer + syncBytes * c.next_scanline;
      if (!shortLine.empty()) {
        std::memcpy(shortLine.data(), row, syncBytes);
        row = shortLine.data();
      }
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
  }

  CallbackRecord m_Record{};
  std::vector<BYTE> m_Fed;
  std::unique_ptr<BYTE[]> m_Pixels;
  size_t m_PixelBytes = 0;
};

IJpgDC* CreateJpgDCClassObject() { return new (std::nothrow) JpgDC; }

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("CreateJpgDCClassObject", &CreateJpgDCClassObject))
