// The runtime's export table: every service by ordinal (and by name), and its registration as
// the module "VN1.DLL" when the library is loaded.
#include "platform/modules.h"
#include "platform/version.h"
#include "runtime/vn1.h"

namespace km::runtime {
namespace {

// Publishes the runtime's services as a module that callers can look up. The version strings go
// into kRuntimeVersion, whose address the export table takes along with the function pointers.
// Each row binds an ordinal to a function, and usually a name as well; three image tag ordinals
// have no name and share ImageTagSetService. The names are literals apart from the functions, so
// renaming a function leaves its exported name as it was. The last initializer passes the table to
// RegisterModule while static objects are set up, so registration needs no explicit call.
const platform::VersionString kStrings[] = {
    {"CompanyName", "Tarvex Imaging Inc."},
    {"FileDescription", "Kit runtime"},
    {"FileVersion", "1.0.0.0"},
    {"ProductVersion", "1.0.0.0"},
    {"InternalName", "VN1"},
    {"OriginalFilename", "VN1.DLL"},
};

}  // namespace

// A const object at namespace scope has internal linkage by default in C++. This declaration ahead
// of the definition gives kRuntimeVersion external linkage, so another source file can refer to it
// by an extern declaration of its own; without it, such a reference would not link.
extern const platform::VersionRecord kRuntimeVersion;
const platform::VersionRecord kRuntimeVersion = {{1, 0, 0, 0},
                                                 {1, 0, 0, 0},
                                                 0,
                                                 VOS_NT_WINDOWS32,
                                                 VFT_DLL,
                                                 0,
                                                 0x0409,
                                                 1200,
                                                 kStrings,
                                                 sizeof(kStrings) / sizeof(kStrings[0])};

}  // namespace km::runtime

namespace {
using km::platform::Export;
namespace r = km::runtime;
namespace o = km::runtime::ordinal;
}  // namespace

// clang-format off
KM_MODULE_EXPORTS(nullptr, &km::runtime::kRuntimeVersion,
    Export("ChainAlloc", o::kChainAlloc, &r::ChainAlloc),
    Export("TableAlloc", o::kTableAlloc, &r::TableAlloc),
    Export("ChainFree", o::kChainFree, &r::ChainFree),
    Export("TableFree", o::kTableFree, &r::TableFree),
    Export("TableFileClose", o::kTableFileClose, &r::TableFileClose),
    Export("TableFileOpen", o::kTableFileOpen, &r::TableFileOpen),
    Export("TableFileRead", o::kTableFileRead, &r::TableFileRead),
    Export("ChainSend", o::kChainSend, &r::ChainSend),
    Export("ErrorText", o::kErrorText, &r::ErrorText),
    Export("CreateModuleElement", o::kCreateModuleElement, &r::CreateModuleElement),
    Export("CloseModuleElement", o::kCloseModuleElement, &r::CloseModuleElement),
    Export("RunChain", o::kRunChain, &r::RunChain),
    Export("InvertBytes", o::kInvertBytes, &r::InvertBytes),
    Export("GiveImage", o::kGiveImage, &r::GiveImage),
    Export("OpenNamedModule", o::kOpenNamedModule, &r::OpenNamedModule),
    Export("ClosePipeEnd", o::kClosePipeEnd, &r::ClosePipeEnd),
    Export("Attach", o::kAttach, &r::Attach),
    Export("Detach", o::kDetach, &r::Detach),
    Export("ReadImageBegin", o::kReadImageBegin, &r::ReadImageBegin),
    Export("ReadImageBlock", o::kReadImageBlock, &r::ReadImageBlock),
    Export("ReadImageEnd", o::kReadImageEnd, &r::ReadImageEnd),
    Export("CurrentLanguage", o::kCurrentLanguage, &r::CurrentLanguage),
    Export("LoadLocalisationFile", o::kLoadLocalisation, &r::LoadLocalisationFile),
    Export("LookupText", o::kLookupText, &r::LookupText),
    Export("LookupTextDefault", o::kLookupTextDefault, &r::LookupTextDefault),
    Export("CopyText", o::kCopyText, &r::CopyText),
    Export("RegisterDialogWindow", o::kRegisterDialog, &r::RegisterDialogWindow),
    Export("ResourceContext", o::kResourceContext, &r::ResourceContext),
    Export("FilterThreadsStarting", o::kFilterThreadsStarting, &r::FilterThreadsStarting),
    Export("FilterThreadEnd", o::kFilterThreadEnd, &r::FilterThreadEnd),
    Export("FilterThreadBegin", o::kFilterThreadBegin, &r::FilterThreadBegin),
    Export("PrepareImage", o::kPrepareImage, &r::PrepareImage),
    Export("ReleaseImage", o::kReleaseImage, &r::ReleaseImage),
    Export("SetImageTag", o::kSetImageTag, &r::SetImageTag),
    Export("GetImageTag", o::kGetImageTag, &r::GetImageTag),
    Export("ReadImageBytes", o::kReadImageBytes, &r::ReadImageBytes),
    Export("EndImage", o::kEndImage, &r::EndImage),
    Export(o::kImageTag316, &r::ImageTagSetService),
    Export(o::kImageTag317, &r::ImageTagSetService),
    Export(o::kImageTag318, &r::ImageTagSetService),
    Export("AddImageData", o::kAddImageData, &r::AddImageData),
    Export("CreateContainer", o::kCreateContainer, &r::CreateContainer),
    Export("ReleaseContainer", o::kReleaseContainer, &r::ReleaseContainer),
    Export("SetContainerAttribute", o::kSetContainerAttribute, &r::SetContainerAttribute),
    Export("DrawContainer", o::kDrawContainer, &r::DrawContainer))
// clang-format on

namespace {
// The runtime linked into a process is the module "VN1.DLL" from the start.
const HMODULE kRegistered =
    km::platform::RegisterModule(km::runtime::kModuleName, km_module_exports());
}  // namespace
