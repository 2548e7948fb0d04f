// SPDX-License-Identifier: MIT
// The library as a shared library seen from a program: on Windows, that the
// DLL exports its interface and nothing else, depends on system DLLs only, and
// that the program reaches the DLL's own copy of each public static member;
// everywhere, that the allocation-failure probe of the test support answers
// what the platform allows, so that the failure sweeps neither skip silently
// nor run where they cannot work.
#include <gtest/gtest.h>

#include <new>     // std::bad_alloc
#include <string>  // names read from the DLL's tables

#include "alloc_failure.h"
#include "tevrin/dispatch.h"
#include "tevrin/lists.h"

#if defined(_WIN32) && defined(__GNUC__)
#include <windows.h>

#include <cxxabi.h>  // abi::__cxa_demangle
#include <cstdlib>   // std::free of the demangled names
#include <fstream>   // the committed list of exports
#include <map>       // exported name -> address
#include <set>       // imported DLL names, the expected exports
#endif

namespace {

// Whether this program's own allocations reach the test support's
// replacement of operator new (not so under valgrind or a sanitizer runtime
// that keeps its own).
bool InjectionReachesProgram() {
  tevrin_test::FailAllocation(0);
  bool threw = false;
  try {
    ::operator delete(::operator new(1));
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  tevrin_test::StopFailing();
  return threw;
}

TEST(AllocationProbe, AnswersWhetherTheLibraryUsesThisProgramsOperatorNew) {
#if defined(_WIN32)
  // A DLL is linked with its own operator new, which a program's replacement
  // does not reach: the sweeps must skip there.
  EXPECT_TRUE(InjectionReachesProgram());
  EXPECT_FALSE(tevrin_test::InjectionReachesLibrary());
#else
  // An ELF shared library binds operator new to the program's: the sweeps
  // run exactly when the replacement is in effect at all, and never skip
  // silently while it is.
  EXPECT_EQ(tevrin_test::InjectionReachesLibrary(), InjectionReachesProgram());
#endif
}

#if defined(_WIN32) && defined(__GNUC__)

// The tables of a loaded PE image, read in place.
class LoadedImage {
 public:
  explicit LoadedImage(HMODULE module) : mBase(reinterpret_cast<const unsigned char*>(module)) {}

  // Demangled name -> address of every named export.
  std::map<std::string, const void*> Exports() const {
    std::map<std::string, const void*> result;
    const auto* directory = Directory<IMAGE_EXPORT_DIRECTORY>(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (directory == nullptr) return result;
    const auto* names = At<DWORD>(directory->AddressOfNames);
    const auto* ordinals = At<WORD>(directory->AddressOfNameOrdinals);
    const auto* functions = At<DWORD>(directory->AddressOfFunctions);
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
      result[Demangle(At<char>(names[i]))] = At<void>(functions[ordinals[i]]);
    }
    return result;
  }

  // Exports that have no name (only an ordinal).
  DWORD UnnamedExports() const {
    const auto* directory = Directory<IMAGE_EXPORT_DIRECTORY>(IMAGE_DIRECTORY_ENTRY_EXPORT);
    return directory == nullptr ? 0 : directory->NumberOfFunctions - directory->NumberOfNames;
  }

  // Names of the DLLs the image imports from, in upper case.
  std::set<std::string> Imports() const {
    std::set<std::string> result;
    const auto* entry = Directory<IMAGE_IMPORT_DESCRIPTOR>(IMAGE_DIRECTORY_ENTRY_IMPORT);
    for (; entry != nullptr && entry->Name != 0; ++entry) {
      std::string name = At<char>(entry->Name);
      for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      result.insert(name);
    }
    return result;
  }

 private:
  template <class T>
  const T* At(DWORD rva) const {
    return reinterpret_cast<const T*>(mBase + rva);
  }

  template <class T>
  const T* Directory(int which) const {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(mBase);
    const auto* nt = At<IMAGE_NT_HEADERS>(static_cast<DWORD>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[which];
    return entry.VirtualAddress == 0 ? nullptr : At<T>(entry.VirtualAddress);
  }

  static std::string Demangle(const char* name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && plain != nullptr ? plain : name;
    std::free(plain);
    return result;
  }

  const unsigned char* mBase;
};

HMODULE Library() { return GetModuleHandleA("tevrin.dll"); }

// The names the DLL must export, exactly: the committed list of the
// interface (lines starting with '#' are comments).
std::set<std::string> ExpectedExports() {
  std::ifstream list(TEVRIN_EXPORTS_LIST);
  std::set<std::string> names;
  for (std::string line; std::getline(list, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') names.insert(line);
  }
  return names;
}

TEST(DllBoundary, ExportsTheInterfaceAndNothingElse) {
  ASSERT_NE(Library(), nullptr) << "tevrin.dll is not loaded under that name";
  const LoadedImage dll(Library());
  EXPECT_EQ(dll.UnnamedExports(), 0u);
  const std::set<std::string> expected = ExpectedExports();
  ASSERT_FALSE(expected.empty()) << "cannot read " << TEVRIN_EXPORTS_LIST;
  // A private member, an internal helper or an inline addition that the
  // DLL exports shows here by name, as does a part of the interface that
  // went missing.
  const auto exports = dll.Exports();
  for (const auto& entry : exports) {
    EXPECT_EQ(expected.count(entry.first), 1u) << "exported, but not in the interface list: " << entry.first;
  }
  for (const std::string& name : expected) {
    EXPECT_EQ(exports.count(name), 1u) << "in the interface list, but not exported: " << name;
  }
}

TEST(DllBoundary, DependsOnSystemDllsOnly) {
  // The C++ runtime and threads are linked in statically: a program needs
  // nothing but tevrin.dll next to it.
  ASSERT_NE(Library(), nullptr);
  for (const std::string& name : LoadedImage(Library()).Imports()) {
    EXPECT_TRUE(name == "KERNEL32.DLL" || name == "MSVCRT.DLL") << "imports " << name;
  }
}

TEST(DllBoundary, ProgramReachesTheDllsOwnStaticMembers) {
  ASSERT_NE(Library(), nullptr);
  const auto exports = LoadedImage(Library()).Exports();
  struct Member {
    const char* name;
    const void* seenByProgram;
  };
  const Member members[] = {
      {"NarrowInstance::mCounter", &NarrowInstance::mCounter},
      {"ANINode::mNarrowInstanceANINode", &ANINode::mNarrowInstanceANINode},
      {"RDCData::mNarrowInstanceRDCData", &RDCData::mNarrowInstanceRDCData},
      {"RDCHandler::mNarrowInstanceRDCHandler", &RDCHandler::mNarrowInstanceRDCHandler},
  };
  for (const Member& member : members) {
    const auto found = exports.find(member.name);
    ASSERT_NE(found, exports.end()) << "not exported: " << member.name;
    EXPECT_EQ(found->second, member.seenByProgram) << member.name << " has a second copy in the program";
  }

  // A number taken in the program comes from the DLL's counter.
  const auto* counter = static_cast<const volatile int*>(exports.at("NarrowInstance::mCounter"));
  const int next = *counter;
  const NarrowInstance taken;
  EXPECT_EQ(taken.mId, next);
  EXPECT_EQ(*counter, next + 1);
}

#endif  // _WIN32 && __GNUC__

}  // namespace
