// The driver's side of image processing: its manager, made at the start of the driver from the
// definition table, and what the table allows the components.
#include "kit/base/SDKDriverBaseC.h"
#include "kit/ipmanager/CIPManager.h"

void SDKIPManagerDeleter::operator()(CIPManager* pManager) const { delete pManager; }

void SDKDriverBaseC::StartImageProcessing() {
  m_pIPManager.reset(new CIPManager(this));
  if ((m_lKey13100 != 0 || m_lKey13200 != 0) && m_lKey12050 == 1) m_pIPManager->SetComponentMode(true);
  if (m_lKey13200 != 0) m_pIPManager->SetBarcodeVersion(m_lKey13150);
  m_pIPManager->SetSettingsFlag(static_cast<uint8_t>((m_lKey13200 >> 1) & 1));
}

void SDKDriverBaseC::LoadIPSelection() {
  SDKTagBaseC* types = PersistTag(StdTagTag069C);
  if (!types || !m_pIPManager) return;
  m_pIPManager->LoadTypesFromTag(types);
}

bool SDKDriverBaseC::AllowsDetectionComponents() {
  return (m_lKey13200 & 1) && ((m_lKey13100 & 2) || CheckImageType(0));
}

bool SDKDriverBaseC::AllowsProcessingComponents() {
  return (m_lKey13100 & 1) && ((m_lKey13100 & 2) || CheckImageType(0));
}
