// Commands every SCSI device answers, and the scanner's identity and diagnostics:
// TEST UNIT READY, REQUEST SENSE, INQUIRY, MODE SELECT, RESERVE/RELEASE UNIT,
// RECEIVE DIAGNOSTIC RESULTS and the vendor service command.
#include <cstring>
#include <string>

#include "TargetState.h"
#include "devsim/Shading.h"

namespace km::devsim {

namespace {

// Answers the commands that identify the scanner, report its condition and set its basic state.
// Each handler reads its fields from the command's CDB and ends in one of three ways: a plain good
// outcome, data sent through Reply with the allocation length the CDB gives, or a Check with a
// sense code. What must outlast a command, such as the pending sense, the unit divisor and the
// reservation holder, lives in the shared State.
void PutText(uint8_t* dst, size_t width, const char* text, char pad) {
  size_t n = std::strlen(text);
  // Longer text is cut and no terminator is added, so the field is exactly width bytes.
  for (size_t i = 0; i < width; ++i) dst[i] = static_cast<uint8_t>(i < n ? text[i] : pad);
}

}  // namespace

Outcome HandleTestUnitReady(Km310::State& s, const Command&) {
  if (s.coverOpen) return s.Check(sense::kCoverOpen);
  return {};
}

Outcome HandleRequestSense(Km310::State& s, const Command& cmd) {
  // Sense is handed out once: it is copied, then marked as used, so a second request gets "no
  // sense".
  SenseBlock block = s.senseValid ? s.sense : MakeSense(sense::kNoSense);
  s.senseValid = false;
  return s.Reply(cmd, block.data(), block.size(), cmd.cdb[4]);
}

Outcome HandleInquiry(Km310::State& s, const Command& cmd) {
  const bool evpd = (cmd.cdb[1] & 0x01) != 0;
  const uint8_t page = cmd.cdb[2];
  const size_t allocation = cmd.cdb[4];
  if (!evpd) {
    // A page code means something only with the EVPD bit set.
    if (page != 0) return s.Check(sense::kInvalidFieldInCdb);
    // Byte 4 counts the bytes that follow it: 36 - 5 = 31, or 0x1F.
    uint8_t d[36] = {0x06, 0x00, 0x02, 0x02, 0x1F, 0x00, 0x00, 0x10};
    PutText(d + 8, 8, kVendor, ' ');
    PutText(d + 16, 16, kProduct, ' ');
    PutText(d + 32, 4, kRevision, ' ');
    return s.Reply(cmd, d, sizeof d, allocation);
  }
  if (page == 0x00) {
    // Lists the two pages answered here, 0x00 and 0xF0; byte 3 is their number.
    const uint8_t d[] = {0x06, 0x00, 0x00, 0x02, 0x00, 0xF0};
    return s.Reply(cmd, d, sizeof d, allocation);
  }
  if (page != 0xF0) return s.Check(sense::kInvalidFieldInCdb);
  uint8_t d[40] = {};
  d[0] = 0x06;
  d[1] = 0xF0;
  d[2] = 0x01;  // JIS version
  d[4] = sizeof d - 5;
  const CapabilityPage& caps = s.config.capabilities;
  PutBe16(d + 5, caps.basicXResolution);
  PutBe16(d + 7, caps.basicYResolution);
  d[9] = 0x11;  // resolution steps of 1 dpi across and along
  PutBe16(d + 10, kMaxResolution);
  PutBe16(d + 12, kMaxResolution);
  PutBe16(d + 14, kMinResolution);
  PutBe16(d + 16, kMinResolution);
  PutBe16(d + 18, kStandardResolution);
  PutBe32(d + 20, caps.windowWidth);
  PutBe32(d + 24, kMaxWindowLength);
  d[28] = s.config.rawShading ? kFunctionRawLines : 0x00;  // function bits
  d[31] = s.config.uss ? 0x40 : 0x00;
  PutBe32(d + 34, kMemorySize);
  d[38] = 0x80;  // JPEG compression
  return s.Reply(cmd, d, sizeof d, allocation);
}

Outcome HandleModeSelect(Km310::State& s, const Command& cmd) {
  const uint32_t length = cmd.cdb[4];
  // An empty parameter list is no error and changes nothing.
  if (length == 0) return {};
  // 12 bytes are the 4-byte header plus the 8-byte page.
  if (cmd.direction != Direction::Out || cmd.dataLength < length || length < 12 || !cmd.data) {
    return s.Check(sense::kParameterListLength);
  }
  const uint8_t* p = cmd.data;
  // Mode parameter header (4 bytes, no block descriptor), then the measurement-units page.
  if (p[3] != 0 || (p[4] & 0x3F) != 0x03 || p[5] != 6 || p[6] != 0) {
    return s.Check(sense::kInvalidFieldInParameters);
  }
  const uint32_t divisor = Be16(p + 8);
  // Zero is refused before anything is stored, so a failed command keeps the earlier divisor.
  if (divisor == 0) return s.Check(sense::kInvalidFieldInParameters);
  s.unitDivisor = divisor;
  return Outcome{scsi_status::kGood, length};
}

Outcome HandleReserve(Km310::State& s, const Command& cmd) {
  s.reservedBy = cmd.initiator;
  return {};
}

Outcome HandleRelease(Km310::State& s, const Command& cmd) {
  // A release from another initiator succeeds but leaves the reservation in place.
  if (s.reservedBy && *s.reservedBy == cmd.initiator) s.reservedBy.reset();
  return {};
}

Outcome HandleDiagnosticResults(Km310::State& s, const Command& cmd) {
  uint8_t d[8] = {0x80, 0x00, 0x00, 0x04};
  // The code fills the four bytes announced in byte 3.
  PutBe32(d + 4, s.hardwareCode);
  return s.Reply(cmd, d, sizeof d, Be16(cmd.cdb + 3));
}

Outcome HandleServiceCommand(Km310::State& s, const Command& cmd) {
  if (cmd.cdb[2] != 0xCF) return s.Check(sense::kInvalidFieldInCdb);
  uint8_t d[24] = {};
  PutText(d, 16, kVendor, '\0');
  PutText(d + 16, 8, kRevision, '\0');
  return s.Reply(cmd, d, sizeof d, Be24(cmd.cdb + 6));
}

}  // namespace km::devsim
