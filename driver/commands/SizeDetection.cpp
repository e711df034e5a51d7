// Reads of what the scanner measured on the last page.
#include "driver/commands/DriverCommands.h"

// Each read puts the identification of one report into a command and lets the transfer fill the
// caller's structure; nothing is caught here, so a thrown error reaches the caller.
void DriverCommandsC::ReadPaperSize(SizeDetectData& data) {
  SizeDetectCDB cdb;
  cdb.TransferIdentification.Set(kSizeReportPaper);
  ReadData(&cdb, &data, 0);
}

void DriverCommandsC::ReadSizeLimit(SizeDetectData2& data) {
  SizeDetectCDB cdb;
  cdb.TransferIdentification.Set(kSizeReportLimit);
  ReadData(&cdb, &data, 0);
}

void DriverCommandsC::ReadMargins(MarginData& data) {
  MarginDetectCDB cdb;
  cdb.TransferIdentification.Set(kSizeReportMargins);
  ReadData(&cdb, &data, 0);
}

// Uses its own command type, unlike the paper and limit reads, which share one.
void DriverCommandsC::ReadDeskewSize(DeskewSizeDetectData& data) {
  DeskewSizeDetectCDB cdb;
  cdb.TransferIdentification.Set(kSizeReportDeskew);
  ReadData(&cdb, &data, 0);
}
