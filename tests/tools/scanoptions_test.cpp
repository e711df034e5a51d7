// km310-scan's command line on its own: what each option sets, the defaults it derives, and the
// mistakes it refuses with their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/ScanOptions.h"
#include "scan/ScanSettings.h"

namespace {

using km::tools::FileFormat;
using km::tools::ScanOptions;
using km::tools::ScanSource;
using km::tools::TiffCompression;

ScanOptions Parsed(const std::vector<std::string>& args) {
  ScanOptions options;
  std::string error;
  EXPECT_TRUE(km::tools::ParseScanOptions(args, options, error)) << error;
  return options;
}

TEST(ScanCommandLine, SettingsAndArea) {
  const ScanOptions o = Parsed({"--resolution", "300", "--mode=gray", "--source", "Duplex", "-l", "10", "-t", "5.5",
                                "-x", "210", "-y", "297", "--set", "PageSize=8 1/2 in", "--set=TagBlankSkip=1"});
  EXPECT_TRUE(o.Scans());
  EXPECT_EQ(o.resolution, "300");
  EXPECT_EQ(o.mode, "gray");
  EXPECT_EQ(o.source, ScanSource::Duplex);
  EXPECT_EQ(o.left, 10.0);
  EXPECT_EQ(o.top, 5.5);
  EXPECT_EQ(o.width, 210.0);
  EXPECT_EQ(o.height, 297.0);
  ASSERT_EQ(o.settings.size(), 2u);
  EXPECT_EQ(o.settings[0], (std::pair<std::string, std::string>{"PageSize", "8 1/2 in"}));
  EXPECT_EQ(o.settings[1], (std::pair<std::string, std::string>{"TagBlankSkip", "1"}));
}

TEST(ScanCommandLine, OutputFormatAndBatch) {
  struct Case {
    std::vector<std::string> args;
    FileFormat format;
    bool batch;
    std::string pattern;
  };
  const Case cases[] = {
      {{}, FileFormat::Pnm, false, ""},
      {{"-o", "scan.TIF"}, FileFormat::Tiff, false, ""},
      {{"-o", "scan.jpeg"}, FileFormat::Jpeg, false, ""},
      {{"-o", "scan.png", "--format", "pnm"}, FileFormat::Pnm, false, ""},  // --format wins
      {{"-o", "scan"}, FileFormat::Pnm, false, ""},  // no extension: PNM
      {{"-o", "/dev/null"}, FileFormat::Pnm, false, ""},
      {{"-o", "scan.dat", "--format", "png"}, FileFormat::Png, false, ""},
      {{"--batch"}, FileFormat::Pnm, true, "out%d.pnm"},
      {{"--batch", "--format=tiff"}, FileFormat::Tiff, true, "out%d.tif"},
      {{"--batch=page-%03d.png"}, FileFormat::Png, true, "page-%03d.png"},
  };
  for (const auto& c : cases) {
    const ScanOptions o = Parsed(c.args);
    EXPECT_EQ(o.write.format, c.format) << testing::PrintToString(c.args);
    EXPECT_EQ(o.batch, c.batch);
    EXPECT_EQ(o.batchPattern, c.pattern);
  }
  EXPECT_EQ(Parsed({"--compression", "deflate", "-o", "a.tif"}).write.compression, TiffCompression::Deflate);
  const ScanOptions o = Parsed({"--batch-start", "7", "--batch-count", "3", "--compression", "jpeg",
                                "--jpeg-quality", "60", "-o", "a.tif", "-p", "-v", "--report"});
  EXPECT_EQ(o.batchStart, 7);
  EXPECT_EQ(o.batchCount, 3);
  EXPECT_EQ(o.write.compression, TiffCompression::Jpeg);
  EXPECT_EQ(o.write.jpegQuality, 60);
  EXPECT_EQ(Parsed({"--jpeg-quality", "40", "-o", "a.jpg"}).write.jpegQuality, 40);
  EXPECT_TRUE(o.progress && o.verbose && o.report);
}

TEST(ScanCommandLine, WhatToDoInsteadOfScanning) {
  EXPECT_TRUE(Parsed({"-L"}).listDevices);
  EXPECT_TRUE(Parsed({"--all-options"}).listSettings);
  EXPECT_EQ(Parsed({"--tag", "0x50A"}).tag, 0x50A);
  EXPECT_EQ(Parsed({"--tag", "1290"}).tag, 0x50A);
  EXPECT_EQ(Parsed({"--tag", "XResolution"}).tag, 0x11A);  // a name as -A shows it, letter case aside
  EXPECT_EQ(Parsed({"--tag", "scannerid"}).tag, 0x50A);
  EXPECT_FALSE(Parsed({"-A"}).Scans());
  EXPECT_TRUE(Parsed({"-h"}).help);
}

TEST(ScanCommandLine, Mistakes) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option: --bogus"},
      {{"--resolution"}, "--resolution needs a value"},
      {{"--resolution="}, "--resolution needs a value"},
      {{"-p=1"}, "unknown option: -p=1"},
      {{"--progress=yes"}, "--progress takes no value"},
      {{"--mode", "sepia"}, "not a mode: sepia (lineart, gray or color)"},
      {{"--source", "left"}, "not a source: left (front, back or duplex)"},
      {{"-x", "-3"}, "not a length in millimetres for -x: -3"},
      {{"-y", "ten"}, "not a length in millimetres for -y: ten"},
      {{"--set", "=3"}, "--set needs NAME=VALUE: =3"},
      {{"--set", "Brightness"}, "--set needs NAME=VALUE: Brightness"},
      {{"--format", "gif"}, "not a format: gif (tiff, png, jpeg or pnm)"},
      {{"--compression", "lzma", "-o", "a.tif"}, "not a compression: lzma (lzw, deflate, jpeg or none)"},
      {{"-o", "scan.gif"}, "not a format km310-scan writes: .gif (scan.gif): give --format tiff, png, jpeg or pnm, "
                           "or a name ending in .tif, .png, .jpg or .pnm"},
      {{"--batch=p%d.pdf"}, "not a format km310-scan writes: .pdf (p%d.pdf): give --format tiff, png, jpeg or pnm, "
                            "or a name ending in .tif, .png, .jpg or .pnm"},
      {{"--compression", "lzw", "-o", "a.png"}, "--compression is for TIFF files"},
      {{"--jpeg-quality", "0"}, "not a JPEG quality (1..100): 0"},
      {{"--batch=out.pnm"}, "a batch pattern needs one %d: out.pnm"},
      {{"--batch=%d-%d.pnm"}, "a batch pattern needs one %d: %d-%d.pnm"},
      {{"--batch=%s.pnm"}, "a batch pattern needs one %d: %s.pnm"},
      {{"--batch", "-o", "a.pnm"}, "-o and --batch do not go together: the batch pattern names the files"},
      {{"--batch-count", "0"}, "not a page count: 0"},
      {{"--batch-start", "x"}, "not a page number: x"},
      {{"--tag", "0x10000"}, "not a setting's id or name: 0x10000"},
      {{"--tag", "NoSuchSetting"}, "not a setting's id or name: NoSuchSetting"},
      {{"--tag", "Mode"}, "the driver keeps Mode to itself: a host cannot read it"},
      // The JPEG quality of a file that has none.
      {{"--jpeg-quality", "50", "-o", "a.png"}, "--jpeg-quality is for JPEG files and TIFF files with --compression jpeg"},
      {{"--jpeg-quality", "50", "-o", "a.tif"}, "--jpeg-quality is for JPEG files and TIFF files with --compression jpeg"},
      {{"--jpeg-quality", "50", "--batch"}, "--jpeg-quality is for JPEG files and TIFF files with --compression jpeg"},
      {{"--pages", "a", "--generate", "text"}, "--pages and --generate do not go together"},
      {{"--report"}, "--report shares the standard output with the page: give -o or --batch"},
      {{"--report", "-o", "-"}, "--report shares the standard output with the page: give -o or --batch"},
  };
  for (const auto& c : cases) {
    ScanOptions options;
    std::string error;
    EXPECT_FALSE(km::tools::ParseScanOptions(c.args, options, error)) << testing::PrintToString(c.args);
    EXPECT_EQ(error, c.error);
  }
}

TEST(ScanCommandLine, BatchFileNames) {
  EXPECT_EQ(km::tools::BatchFileName("out%d.pnm", 1), "out1.pnm");
  EXPECT_EQ(km::tools::BatchFileName("p%03d.tif", 7), "p007.tif");
  EXPECT_EQ(km::tools::BatchFileName("p%03d.tif", 12345), "p12345.tif");
  EXPECT_EQ(km::tools::BatchFileName("100%%-%d.png", 2), "100%-2.png");
}

TEST(ScanCommandLine, ModeTexts) {
  struct Case {
    const char* text;
    uint16_t samples;
    uint16_t bits;
  };
  const Case cases[] = {
      {"lineart", 1, 1}, {"Black and White", 1, 1}, {"gray", 1, 8}, {"Grey", 1, 8}, {"256-level Gray", 1, 8},
      {"16-level Gray", 1, 4}, {"color", 3, 8}, {"24-bit Color", 3, 8},
  };
  for (const auto& c : cases) {
    const auto mode = km::tools::ParseMode(c.text);
    ASSERT_TRUE(mode) << c.text;
    EXPECT_EQ(mode->samples, c.samples) << c.text;
    EXPECT_EQ(mode->bits, c.bits) << c.text;
  }
  for (const char* bad : {"3-level Gray", "8-bit Color", "halftone", ""}) EXPECT_FALSE(km::tools::ParseMode(bad)) << bad;
}

}  // namespace
