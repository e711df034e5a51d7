// Group 4 decoding and TIFF files through libtiff, on in-memory streams.
#include "runtime/tiffpages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "runtime/vn1.h"

namespace km::runtime {

// Rounded up to whole bytes: 10 pixels of one 1-bit sample take (10 + 7) / 8 = 2 bytes. Widening
// the width to size_t first keeps the product from wrapping at 32 bits.
size_t RowBytes(const PageLayout& layout) {
  return (static_cast<size_t>(layout.width) * layout.samplesPerPixel * layout.bitsPerSample + 7) / 8;
}

namespace {

// A TIFF file in memory, and how many complaints libtiff made about it.
struct TiffMemory {
  std::vector<uint8_t> bytes;
  toff_t at = 0;
  int complaints = 0;
};

// A read across the end is cut to what is there, and one at or past the end returns 0, which
// libtiff sees as a short read.
tmsize_t TiffMemRead(thandle_t h, void* buffer, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(h);
  if (size <= 0 || m->at >= m->bytes.size()) return 0;
  const size_t n = std::min(static_cast<size_t>(size), static_cast<size_t>(m->bytes.size() - m->at));
  std::memcpy(buffer, m->bytes.data() + m->at, n);
  m->at += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t TiffMemWrite(thandle_t h, void* buffer, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(h);
  if (size <= 0) return 0;
  const size_t end = static_cast<size_t>(m->at) + static_cast<size_t>(size);
  // Grows the file only when the write passes its end, filling a gap left by a seek with zeros.
  // Writes inside the file overwrite in place, as libtiff does when it goes back to set the
  // directory offset in the header.
  if (end > m->bytes.size()) m->bytes.resize(end);
  std::memcpy(m->bytes.data() + m->at, buffer, static_cast<size_t>(size));
  m->at = end;
  return size;
}

// toff_t is unsigned, so a negative offset arrives as a huge value and the sum wraps to the right
// place: from 100, an offset of -10 gives 90. SEEK_SET keeps base at 0. A position past the end is
// allowed here; the read and write functions deal with it.
toff_t TiffMemSeek(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = m->at;
  if (whence == SEEK_END) base = m->bytes.size();
  m->at = base + offset;
  return m->at;
}

// Nothing to release: the bytes belong to the caller's TiffMemory and are still needed after
// TIFFClose.
int TiffMemClose(thandle_t) { return 0; }
toff_t TiffMemSize(thandle_t h) { return static_cast<TiffMemory*>(h)->bytes.size(); }
// 0 tells libtiff that the file can't be mapped, so it goes through TiffMemRead instead.
int TiffMemMap(thandle_t, void**, toff_t*) { return 0; }
void TiffMemUnmap(thandle_t, void*, toff_t) {}

// libtiff's errors and warnings about one file are counted, never printed.
int TiffMemComplaint(TIFF*, void* user, const char*, const char*, va_list) {
  ++static_cast<TiffMemory*>(user)->complaints;
  // A nonzero result marks the message as handled, which keeps libtiff from passing it on to its
  // global handlers.
  return 1;
}

// libtiff keeps the memory pointer both as stream handle and as handler argument, so the object
// must stay in place until TIFFClose. The options are needed only during the open.
TIFF* TiffMemOpen(TiffMemory* memory, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffMemComplaint, memory);
  TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffMemComplaint, memory);
  TIFF* tif = TIFFClientOpenExt("page", mode, memory, &TiffMemRead, &TiffMemWrite, &TiffMemSeek, &TiffMemClose,
                                &TiffMemSize, &TiffMemMap, &TiffMemUnmap, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

void TiffSetLayout(TIFF* tif, const PageLayout& layout) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, layout.length);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(layout.bitsPerSample));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(layout.samplesPerPixel));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(layout.compression));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(layout.photometric));
  TIFFSetField(tif, TIFFTAG_FILLORDER, static_cast<uint16_t>(layout.fillOrder == 2 ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG));
  // One strip holds the whole page, which is why the callers write and read strip 0 alone.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.length);
  // A zero in either fraction leaves out all three resolution tags, which also avoids dividing by
  // zero. 600/2 is stored as 300.
  if (layout.xResolution[0] && layout.xResolution[1] && layout.yResolution[0] && layout.yResolution[1]) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(layout.xResolution[0]) / layout.xResolution[1]);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(layout.yResolution[0]) / layout.yResolution[1]);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, static_cast<uint16_t>(RESUNIT_INCH));
  }
}

// The largest page the runtime makes rows of: 1 GiB.
constexpr size_t kTiffMaxPageBytes = size_t{1} << 30;

// Tells whether a page of this layout can be written. Width and length are limited before they are
// multiplied: the widest row, 0x100000 pixels of three 16-bit samples, takes 6 MiB, so the page
// size can't overflow 64 bits before it is compared with the limit.
bool TiffLayoutWritable(const PageLayout& l) {
  if (l.width == 0 || l.length == 0 || l.width > 0x100000 || l.length > 0x100000) return false;
  if (l.samplesPerPixel != 1 && l.samplesPerPixel != 3) return false;
  if (l.bitsPerSample != 1 && l.bitsPerSample != 8 && l.bitsPerSample != 16) return false;
  if (RowBytes(l) * l.length > kTiffMaxPageBytes) return false;
  if (l.compression == 4) return l.samplesPerPixel == 1 && l.bitsPerSample == 1;
  return l.compression == 1;
}

}  // namespace

// Turns bare Group 4 data into rows of pixels. The compression in the caller's layout is
// overridden with 4 in a copy, and raster changes only on success.
int32_t DecodeGroup4(const std::vector<uint8_t>& coded, const PageLayout& layout, std::vector<uint8_t>* raster) {
  if (!raster || layout.samplesPerPixel != 1 || layout.bitsPerSample != 1) return kErrParam;
  PageLayout g4 = layout;
  g4.compression = 4;
  if (!TiffLayoutWritable(g4)) return kErrParam;
  if (coded.empty()) return kErrRead;

  // The page's strip in a TIFF file of its own, which libtiff then reads.
  TiffMemory memory;
  TIFF* out = TiffMemOpen(&memory, "w");
  if (!out) return kErrNoMemory;
  TiffSetLayout(out, g4);
  const bool written = TIFFWriteRawStrip(out, 0, const_cast<uint8_t*>(coded.data()), static_cast<tmsize_t>(coded.size())) >= 0;
  TIFFClose(out);
  // Checked after TIFFClose, because closing writes the directory and can itself raise complaints.
  if (!written || memory.complaints) return kErrRead;

  // Writing has moved the position; the reader has to start at the header.
  memory.at = 0;
  TIFF* in = TiffMemOpen(&memory, "r");
  if (!in) return kErrRead;
  std::vector<uint8_t> rows(RowBytes(g4) * g4.length);
  const tmsize_t got = TIFFReadEncodedStrip(in, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
  TIFFClose(in);
  // A single warning fails the page even if all rows came back, since libtiff can report damaged
  // code lines as warnings and carry on.
  if (got != static_cast<tmsize_t>(rows.size()) || memory.complaints) return kErrRead;
  raster->swap(rows);
  return 0;
}

// Group 4 data is taken as already coded and stored unchanged; uncompressed data is taken as rows.
// file receives the result only if everything was written.
int32_t EncodeTiffPage(const PageLayout& layout, const std::vector<uint8_t>& data, std::vector<uint8_t>* file) {
  if (!file || !TiffLayoutWritable(layout)) return kErrParam;
  if (layout.compression == 4 && data.empty()) return kErrParam;
  TiffMemory memory;
  TIFF* tif = TiffMemOpen(&memory, "w");
  if (!tif) return kErrNoMemory;
  TiffSetLayout(tif, layout);
  bool written;
  if (layout.compression == 4) {
    written = TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(data.data()), static_cast<tmsize_t>(data.size())) >= 0;
  } else {
    std::vector<uint8_t> rows(data);
    // Short data is filled up with zeros and surplus data is cut, so the strip has exactly the
    // size the layout calls for.
    rows.resize(RowBytes(layout) * layout.length, 0);
    written = TIFFWriteEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size())) >= 0;
  }
  TIFFClose(tif);
  if (!written || memory.complaints) return kErrParam;
  file->swap(memory.bytes);
  return 0;
}

// Writes a temporary file and renames it over the target, so that others see either the old file
// or the complete new one.
int32_t WriteFileReplacing(const char* windowsPath, const std::vector<uint8_t>& bytes) {
  if (!windowsPath || !*windowsPath) return kErrOpen;
  const auto target = platform::MapPath(windowsPath);
  if (!target) return kErrOpen;
  struct stat st;
  if (stat(target->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kErrOpen;

  // The temporary lies in the target's own directory, because rename works only within one file
  // system.
  std::string temp = *target + ".~XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return kErrOpen;
  // mkostemp creates the file readable by its owner alone; this opens it to other readers.
  bool ok = fchmod(fd, 0644) == 0;
  for (size_t at = 0; ok && at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    at += static_cast<size_t>(n);
  }
  // The data is forced to disk before the rename, so the name doesn't come to point at contents
  // not yet stored.
  ok = ok && fsync(fd) == 0;
  // close stands first so that it runs even after an earlier failure.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), target->c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return kErrWrite;
  }
  return 0;
}

}  // namespace km::runtime
