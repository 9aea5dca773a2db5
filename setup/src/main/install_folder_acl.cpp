#include "main/install_folder_acl.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <array>

#include "core/safe_file.h"
#include "core/text.h"
#include "core/win_handle.h"
#include "lib/link_refusal.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

namespace {

Result<LocalMem> descriptor_of(std::wstring_view sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring text(sddl);
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return fail_last_os();
  }
  return LocalMem(descriptor);
}

// SIDs that may write in the install folder: SYSTEM, Administrators, TrustedInstaller, and
// CREATOR OWNER (it only hands rights to whoever could already create a file there).
bool is_trusted(PSID sid) {
  static constexpr std::array<const wchar_t*, 4> TRUSTED = {
      L"S-1-5-18", L"S-1-5-32-544",
      L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", L"S-1-3-0"};
  for (const wchar_t* text : TRUSTED) {
    PSID trusted = nullptr;
    if (!::ConvertStringSidToSidW(text, &trusted)) continue;
    LocalMem owner(trusted);
    if (::EqualSid(sid, trusted)) return true;
  }
  return false;
}

constexpr ACCESS_MASK WRITE_RIGHTS = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                     FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE |
                                     WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

class RealFolderAcl final : public FolderAcl {
 public:
  Result<bool> create_folder(const std::string& path, std::wstring_view sddl) override {
    auto descriptor = descriptor_of(sddl);
    if (!descriptor) return std::unexpected(std::move(descriptor.error()));
    auto folder = SafeFolder::open(path, IfMissing::Create, descriptor->get());
    if (!folder) return std::unexpected(std::move(folder.error()));
    return folder->created();
  }

  Result<std::wstring> read_security(const std::string& path) override {
    auto folder = SafeFolder::open(path, IfMissing::Fail, nullptr, READ_CONTROL);
    if (!folder) return std::unexpected(std::move(folder.error()));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = ::GetSecurityInfo(folder->handle(), SE_FILE_OBJECT,
                                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return fail_os(error);
    LocalMem owned(descriptor);
    wchar_t* text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
            &text, nullptr)) {
      return fail_last_os();
    }
    LocalMem owned_text(text);
    return std::wstring(text);
  }

  Status write_security(const std::string& path, std::wstring_view sddl) override {
    auto descriptor = descriptor_of(sddl);
    if (!descriptor) return std::unexpected(std::move(descriptor.error()));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor->get(), &present, &dacl, &defaulted) ||
        !::GetSecurityDescriptorOwner(descriptor->get(), &owner, &defaulted)) {
      return fail_last_os();
    }
    auto folder = SafeFolder::open(path, IfMissing::Fail, nullptr,
                                   WRITE_DAC | (owner != nullptr ? WRITE_OWNER : 0));
    if (!folder) return std::unexpected(std::move(folder.error()));
    DWORD error = ::SetSecurityInfo(folder->handle(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, dacl, nullptr);
    if (error != ERROR_SUCCESS) return fail_os(error);
    // An owner other than the administrators could change the DACL again.
    if (owner != nullptr) {
      error = ::SetSecurityInfo(folder->handle(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                owner, nullptr, nullptr, nullptr);
      if (error != ERROR_SUCCESS) return std::unexpected(Failure::os_error(error).wrap("owner not set"));
    }
    return {};
  }
};

}  // namespace

FolderAcl& real_folder_acl() {
  static RealFolderAcl acl;
  return acl;
}

Result<bool> writable_by_non_admins(std::wstring_view sddl) {
  auto descriptor = descriptor_of(sddl);
  if (!descriptor) return std::unexpected(std::move(descriptor.error()));
  BOOL defaulted = FALSE;
  PSID owner = nullptr;
  if (!::GetSecurityDescriptorOwner(descriptor->get(), &owner, &defaulted)) return fail_last_os();
  // The owner may always change the DACL.
  if (owner != nullptr && !is_trusted(owner)) return true;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor->get(), &present, &dacl, &defaulted)) {
    return fail_last_os();
  }
  if (!present || dacl == nullptr) return true;  // no DACL: everybody may do everything
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* ace = nullptr;
    if (!::GetAce(dacl, index, &ace)) return fail_last_os();
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if ((allowed->Mask & WRITE_RIGHTS) != 0 && !is_trusted(sid)) return true;
  }
  return false;
}

Status secure_install_folder(FolderAcl& acl, const std::string& path) {
  auto made = acl.create_folder(path, INSTALL_FOLDER_SDDL);
  if (!made) return std::unexpected(std::move(made.error()));
  if (*made) return {};
  auto current = acl.read_security(path);
  if (!current) {
    if (!log_if_refused(path, current.error())) {
      setup_log("[SETUP] install folder permissions unknown path=" + path +
                " error=" + current.error().full_text());
    }
    return {};
  }
  auto writable = writable_by_non_admins(*current);
  if (writable && !*writable) return {};
  if (const Status reset = acl.write_security(path, INSTALL_FOLDER_SDDL); !reset) {
    setup_log("[SETUP] install folder permissions not reset path=" + path +
              " error=" + reset.error().full_text());
    return {};
  }
  setup_log("[SETUP] install folder permissions reset path=" + path);
  return {};
}

}  // namespace korvanta::setup
