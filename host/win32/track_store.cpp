#include "host/win32/track_store.h"

#include <windows.h>
// Security descriptors from their text form.
#include <sddl.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "audio/track_names.h"

namespace {

// Attempts at a folder name before the store gives up.
constexpr int kFolderAttempts = 8;

std::wstring RandomName() {
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) return {};
  wchar_t text[48];
  std::swprintf(text, 48, L"pellucide-%08lx%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// The access rules of the store's folder in text form: a protected list
// (nothing inherited from the temporary folder) that gives this user and
// the system full access, passed on to the files; empty when the user
// cannot be told.
std::wstring PrivateAccessRules() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::wstring rules;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> data(size);
  wchar_t* sid = nullptr;
  if (size && GetTokenInformation(token, TokenUser, data.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(data.data())->User.Sid, &sid)) {
    rules = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")(A;OICI;FA;;;SY)";
    LocalFree(sid);
  }
  CloseHandle(token);
  return rules;
}

// Creates `path` as a new folder that only this user and the system may
// open; false when anything is there already.
bool CreatePrivateFolder(const std::wstring& path) {
  const std::wstring rules = PrivateAccessRules();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (rules.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                           rules.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = descriptor;
  const bool made = CreateDirectoryW(path.c_str(), &attributes) != 0;
  LocalFree(descriptor);
  return made;
}

}  // namespace

TempTrackStore::TempTrackStore(NameSource names) : names_(std::move(names)) {
  if (!names_) names_ = RandomName;
}

TempTrackStore::~TempTrackStore() { RemoveAll(); }

bool TempTrackStore::MakeFolder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return false;
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    const std::wstring name = names_();
    // A name is one part of a path, never a way out of the temporary folder.
    if (name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos || name == L"." ||
        name == L"..")
      continue;
    const std::wstring path = std::wstring(temp, length) + name;
    // An existing folder is never taken over: someone else may have made it.
    if (CreatePrivateFolder(path)) {
      folder_ = path + L"\\";
      return true;
    }
  }
  return false;
}

std::string TempTrackStore::Write(std::span<const uint8_t> bytes, const std::string& extension) {
  if (bytes.size() > MAXDWORD) return {};
  if (folder_.empty() && !MakeFolder()) return {};
  std::wstring name = L"track" + std::to_wstring(++next_);
  // Checked again here: only an audio extension ever ends a file's name, so
  // a document cannot make a file the system would run or open otherwise.
  if (audio::IsTrackExtension(extension)) name += std::wstring(extension.begin(), extension.end());
  const std::wstring path = folder_ + name;
  // CREATE_NEW: a file of that name that is already there is never written.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  files_.push_back(path);
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  CloseHandle(file);
  if (!ok) {
    DeleteFileW(path.c_str());
    files_.pop_back();
    return {};
  }
  return Narrow(path);
}

namespace {

// Done, or nothing there to remove.
bool Gone(BOOL removed) {
  if (removed) return true;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

void TempTrackStore::RemoveAll() {
  // A file still open elsewhere stays listed, for the next call to try again.
  std::erase_if(files_, [](const std::wstring& file) { return Gone(DeleteFileW(file.c_str())); });
  if (!folder_.empty() && files_.empty() && Gone(RemoveDirectoryW(folder_.c_str())))
    folder_.clear();
}
