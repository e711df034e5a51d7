// The trace texts of pipeline messages that the driver's queue helpers write to the driver log:
// the hexadecimal excerpt of data and the field-by-field dumps of the pointer records. The
// one-line description of a message is the driver's (SDKDriverC::DescribeMessage), since it
// names tags and error codes through the driver.
#pragma once

#include <cstdint>
#include <string>

// Each byte as two upper-case hexadecimal digits and a blank; above 20 bytes only the first 10,
// "... " and the last 10.
std::string HexExcerpt(const uint8_t* pData, uint32_t dwSize);

// Logs every field of a pointer record, one line each, by the kind in its first field; an
// unknown kind is logged as such. Nothing for a null record.
void DumpPointerRecord(const void* pRecord);
