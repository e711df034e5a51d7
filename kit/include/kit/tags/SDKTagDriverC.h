// SDKTagDriverC: what a tag asks of the driver that owns it. The kit's driver class implements
// it; tags hold it as their owning driver (SDKTagBaseC::GetDriver).
#pragma once

class SDKTagBaseC;

class SDKTagDriverC {
 public:
  // Appends the tag to the driver's tag table.
  virtual void AddTag(SDKTagBaseC* pTag) = 0;
  // The tag with this name, compared without regard to case; throws ZON_ERR_NOTAG when absent.
  virtual SDKTagBaseC* GetTagByName(const char* pszName) = 0;
  // The driver's Window tag, or null when the driver has none.
  virtual SDKTagBaseC* GetWindowTag() = 0;
  // True when the calling thread is the driver's owner thread (the thread driving the batch).
  virtual bool IsOwnerThread() = 0;
  // The scanning flag: set from the batch set-up until the scan thread ends.
  virtual bool IsScanning() = 0;
  // The full-access flag: while set, tags offer their full choices and accept values whatever
  // their availability.
  virtual bool GetIgnoreAvailability() = 0;
  virtual void SetIgnoreAvailability(bool bIgnore) = 0;
  // Writes one trace line in the general category.
  virtual void TagTrace(const char* pszLine) = 0;

 protected:
  ~SDKTagDriverC() = default;
};
