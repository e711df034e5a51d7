// Device-change notices: the message a window receives when the system's devices change, its
// event codes, and the records an arrival or a removal notice points to (the 8-bit forms).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com.h"
#include "platform/types.h"

// The message; wParam is the event, lParam the notice record of an arrival or a removal (a
// DEV_BROADCAST_HDR that begins the record of its kind), else 0.
#define WM_DEVICECHANGE 0x0219

// Events.
#define DBT_DEVNODES_CHANGED 0x0007u      // a device was added or removed; no notice record
#define DBT_DEVICEARRIVAL 0x8000u         // a device arrived
#define DBT_DEVICEREMOVECOMPLETE 0x8004u  // a device is gone

// Kinds of notice record.
#define DBT_DEVTYP_OEM 0x0000u
#define DBT_DEVTYP_DEVNODE 0x0001u
#define DBT_DEVTYP_VOLUME 0x0002u
#define DBT_DEVTYP_PORT 0x0003u
#define DBT_DEVTYP_NET 0x0004u
#define DBT_DEVTYP_DEVICEINTERFACE 0x0005u
#define DBT_DEVTYP_HANDLE 0x0006u

// The head every notice record begins with: the whole record's size in bytes and its kind.
struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};

// A device interface's notice: the interface class and the interface's name, NUL-terminated,
// which runs on past the declared character as far as the record's size says.
struct DEV_BROADCAST_DEVICEINTERFACE_A {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  char dbcc_name[1];
};
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_classguid) == 12);
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) == 28);
