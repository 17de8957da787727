/*
 * Checks the temporary file four ways. SecureRandomString must draw distinct names from a fixed
 * alphabet, and Create must lay out parent, folder and file with the extension. The folder's
 * descriptor string must convert to exactly two protected entries, and an open file must refuse
 * writing, deleting and renaming through other handles while still letting them read. Each file
 * test works in its own scratch folder and removes it at the end. The last test also walks through
 * Empty, Delete and the destructor, and checks that a failed Create leaves the folder tree empty.
 */
#include "system/protected_temp_file.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <set>
#include <string>

#include "system/secure_random.h"
#include "tests/support/scratch.h"

namespace {

// The alphabet every drawn name must keep to: find_first_not_of returning npos proves a text uses
// no other character.
const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Both conversions copy each character as one unit, which keeps ASCII paths such as these scratch
// names and random letters intact.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// A path counts as existing when its attributes can be read, whether it names a file or a folder.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(SecureRandomString, DrawsTwelveLettersOfTheAlphabetNeverTheSameTwice) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string text;
    ASSERT_EQ(SecureRandomString(12, text), 0u);
    ASSERT_EQ(text.size(), 12u);
    EXPECT_EQ(text.find_first_not_of(kLetters), std::string::npos) << text;
    // Two hundred draws of twelve letters from 62 characters; two equal draws would point to a
    // generator that repeats, not to chance.
    EXPECT_TRUE(seen.insert(text).second) << "drawn twice: " << text;
  }
  // Starts non-empty, so the check below proves that a zero-length draw clears the output rather
  // than leaving it as it was.
  std::string empty = "x";
  EXPECT_EQ(SecureRandomString(0, empty), 0u);
  EXPECT_EQ(empty, "");
}

TEST(ProtectedTempFile, MakesANewFileInAFreshFolderOfItsOwn) {
  const std::string parent = scratch::Dir("protected-temp");
  ProtectedTempFile first, second;
  ASSERT_EQ(first.Create(Wide(parent), L".zip"), 0u);
  // This parent already ends in a backslash, so Create adds none, and both layouts come out the
  // same length.
  ASSERT_EQ(second.Create(Wide(parent) + L"\\", L".zip"), 0u);

  for (const ProtectedTempFile* file : {&first, &second}) {
    const std::string folder = Narrow(file->folder());
    const std::string path = Narrow(file->path());
    // Worked lengths: the parent, one separator and twelve letters give the folder; the path adds
    // another separator, twelve letters and the four characters of ".zip".
    ASSERT_EQ(folder.size(), parent.size() + 1 + 12) << folder;
    EXPECT_EQ(folder.substr(0, parent.size() + 1), parent + "\\");
    EXPECT_EQ(folder.substr(parent.size() + 1).find_first_not_of(kLetters), std::string::npos) << folder;
    ASSERT_EQ(path.size(), folder.size() + 1 + 12 + 4) << path;
    EXPECT_EQ(path.substr(0, folder.size() + 1), folder + "\\");
    EXPECT_EQ(path.substr(folder.size() + 1, 12).find_first_not_of(kLetters), std::string::npos) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".zip");
    EXPECT_TRUE(file->is_open());
    // A fresh file is empty, because CREATE_NEW never opens existing content.
    EXPECT_EQ(file->Size(), 0u);
    EXPECT_TRUE(GetFileAttributesW(file->folder().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  }
  EXPECT_NE(first.folder(), second.folder());
  // Compared without their folders, the file names differ too, so no name is reused between the
  // two draws.
  EXPECT_NE(first.path().substr(first.folder().size()), second.path().substr(second.folder().size()));
  scratch::RemoveTree(parent);
}

// Wine keeps no access list of its own on a folder (it shows one made from
// the Unix mode bits), so the descriptor that Create hands to
// CreateDirectoryW is what is checked: protected from inheritance, and full
// control, passed on to what the folder holds, for SYSTEM and the built-in
// administrators only.
TEST(ProtectedTempFile, FolderAccessListLetsInOnlySystemAndTheAdministrators) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(ProtectedTempFile::kFolderAccess, SDDL_REVISION_1,
                                                                   &descriptor, nullptr));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the folder would inherit its parent's entries";
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_NE(dacl, nullptr) << "a null access list would let everyone in";
  // Exactly two entries, in the order the string lists them, are matched index by index against
  // expected.
  ASSERT_EQ(dacl->AceCount, 2);
  const WELL_KNOWN_SID_TYPE expected[] = {WinLocalSystemSid, WinBuiltinAdministratorsSid};
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
    // The entries pass on to files and subfolders, and no flag other than these two is set.
    EXPECT_EQ(allowed->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
    // FA in the descriptor string stands for FILE_ALL_ACCESS.
    EXPECT_EQ(allowed->Mask, static_cast<DWORD>(FILE_ALL_ACCESS)) << i;
    // The entry stores the SID inline from SidStart onward, so that member's address is the SID
    // itself.
    EXPECT_TRUE(IsWellKnownSid(&allowed->SidStart, expected[i])) << i;
  }
  // The conversion allocated the descriptor, so it is released here with LocalFree.
  LocalFree(descriptor);
}

// What another program can do to the file while it is open: read it, and
// nothing else.
TEST(ProtectedTempFile, OthersCanNeitherWriteNorDeleteNorRenameIt) {
  const std::string parent = scratch::Dir("protected-temp-share");
  ProtectedTempFile file;
  ASSERT_EQ(file.Create(Wide(parent), L".zip"), 0u);
  DWORD written = 0;
  // Seven known bytes, read back through another handle at the end to show the content never
  // changed.
  ASSERT_TRUE(WriteFile(file.unsafe_handle(), "genuine", 7, &written, nullptr));
  // Even an opener willing to share everything is refused, because the owning handle shares
  // reading only.
  const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

  // Each disposition that opens an existing file for writing is tried; TRUNCATE_EXISTING and
  // CREATE_ALWAYS would also empty it.
  for (DWORD disposition : {static_cast<DWORD>(OPEN_EXISTING), static_cast<DWORD>(TRUNCATE_EXISTING),
                            static_cast<DWORD>(CREATE_ALWAYS)}) {
    ScopedFileHandle writer(
        CreateFileW(file.path().c_str(), GENERIC_WRITE, shareAll, nullptr, disposition, 0, nullptr));
    EXPECT_FALSE(writer.valid()) << "opened for writing with disposition " << disposition;
  }
  // Deleting and renaming both need delete access, which the owning handle does not share.
  EXPECT_FALSE(DeleteFileW(file.path().c_str()));
  EXPECT_FALSE(MoveFileExW(file.path().c_str(), (file.path() + L".moved").c_str(), 0));
  const std::wstring planted = Wide(parent) + L"\\planted.zip";
  ASSERT_TRUE(scratch::WriteFile(Narrow(planted), "planted"));
  // A file dropped beside it cannot be moved over it either, so its content cannot be swapped.
  EXPECT_FALSE(MoveFileExW(planted.c_str(), file.path().c_str(), MOVEFILE_REPLACE_EXISTING));

  // The reader has to share read, write and delete itself, because the owning handle holds write
  // access and, through FILE_FLAG_DELETE_ON_CLOSE, delete access.
  ScopedFileHandle reader(CreateFileW(file.path().c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(reader.valid()) << "reading stays possible";
  // The 16-byte buffer is larger than the seven written bytes, so read reports exactly how many
  // came back.
  char bytes[16] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(reader.unsafe_get(), bytes, sizeof bytes, &read, nullptr));
  EXPECT_EQ(std::string(bytes, read), "genuine");
  EXPECT_EQ(file.Size(), 7u);
  scratch::RemoveTree(parent);
}

TEST(ProtectedTempFile, EmptiesAndDeletesFileAndFolderOnEveryPath) {
  const std::string parent = scratch::Dir("protected-temp-delete");
  std::wstring folder, path;
  {
    ProtectedTempFile file;
    ASSERT_EQ(file.Create(Wide(parent), L".zip"), 0u);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.unsafe_handle(), "0123456789", 10, &written, nullptr));
    EXPECT_EQ(file.Size(), 10u);
    // Empty truncates the file and rewinds it, so the two bytes written next land at offset 0 and
    // the size is 2, not 12.
    ASSERT_EQ(file.Empty(), 0u);
    EXPECT_EQ(file.Size(), 0u);
    ASSERT_TRUE(WriteFile(file.unsafe_handle(), "ab", 2, &written, nullptr));
    EXPECT_EQ(file.Size(), 2u) << "written again from the start";
    folder = file.folder();
    path = file.path();
    // Delete closes the handle first; the file goes away on close, and the folder, now empty, can
    // then be removed.
    file.Delete();
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(folder));
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(file.Size(), 0u);
    // After Delete the handle is invalid, so Empty reports ERROR_INVALID_HANDLE and touches
    // nothing.
    EXPECT_EQ(file.Empty(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    file.Delete();  // again: nothing happens

    // The same object can be created again after Delete; this second file is left for the
    // destructor to remove.
    ASSERT_EQ(file.Create(Wide(parent), L".zip"), 0u);
    folder = file.folder();
    path = file.path();
  }  // the destructor deletes
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(folder));
  // Nothing of either file or its folder remains under the scratch folder.
  EXPECT_EQ(scratch::ListTree(parent), std::vector<std::string>{});

  // Where no folder can be made, nothing is left and the error is told.
  ProtectedTempFile nowhere;
  // Two levels are missing and CreateDirectoryW makes only the last one, so it fails with an error
  // other than ERROR_ALREADY_EXISTS and no further name is drawn.
  EXPECT_NE(nowhere.Create(Wide(parent) + L"\\missing\\deeper", L".zip"), 0u);
  EXPECT_FALSE(nowhere.is_open());
  // path stays empty, because it is assigned only once both the folder and the file exist.
  EXPECT_EQ(nowhere.path(), L"");
  EXPECT_EQ(scratch::ListTree(parent), std::vector<std::string>{});
  scratch::RemoveTree(parent);
}

}  // namespace
