// The library file as the loader sees it, read from its ELF section headers: the .kyn.type
// section is allocated, writable, 32-byte aligned and exactly the names of the fifteen
// types at their offsets, and the library asks never to be unloaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The library is built for the word size of the tests.
constexpr bool wide = sizeof(void*) == 8;
using Ehdr = std::conditional_t<wide, Elf64_Ehdr, Elf32_Ehdr>;
using Shdr = std::conditional_t<wide, Elf64_Shdr, Elf32_Shdr>;
using Dyn = std::conditional_t<wide, Elf64_Dyn, Elf32_Dyn>;
constexpr unsigned char elfClass = wide ? ELFCLASS64 : ELFCLASS32;

struct Section {
  Shdr header{};
  std::vector<unsigned char> bytes;
};

std::vector<unsigned char> fileBytes(char const* path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  std::vector<unsigned char> bytes(
      static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(file) << "cannot read " << path;
  return bytes;
}

template <class T>
T readAt(std::vector<unsigned char> const& file, std::uint64_t offset) {
  T value{};
  if (offset + sizeof(T) <= file.size()) {
    std::memcpy(&value, file.data() + offset, sizeof(T));
  } else {
    ADD_FAILURE() << "read past the end of the file at " << offset;
  }
  return value;
}

// The section of that name, or one with an empty header when there is none.
Section findSection(std::vector<unsigned char> const& file, std::string const& name) {
  Section found;
  auto const elf = readAt<Ehdr>(file, 0);
  if (std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 || elf.e_ident[EI_CLASS] != elfClass) {
    ADD_FAILURE() << "not an ELF file of the tests' word size";
    return found;
  }
  auto const names = readAt<Shdr>(file, elf.e_shoff + elf.e_shstrndx * sizeof(Shdr));
  for (std::uint16_t at = 0; at < elf.e_shnum; ++at) {
    auto const header = readAt<Shdr>(file, elf.e_shoff + at * sizeof(Shdr));
    std::uint64_t const nameAt = names.sh_offset + header.sh_name;
    if (nameAt >= file.size()) {
      continue;
    }
    char const* const text = reinterpret_cast<char const*>(file.data() + nameAt);
    if (std::string(text, strnlen(text, file.size() - nameAt)) != name) {
      continue;
    }
    found.header = header;
    if (header.sh_offset + header.sh_size <= file.size()) {
      found.bytes.assign(
          file.begin() + static_cast<std::ptrdiff_t>(header.sh_offset),
          file.begin() + static_cast<std::ptrdiff_t>(header.sh_offset + header.sh_size));
    }
    return found;
  }
  ADD_FAILURE() << "no section " << name;
  return found;
}

TEST(LibraryFileTest, SectionListsTheFifteenTypesAtTheirOffsets) {
  struct Placed {
    std::size_t offset;
    char const* name;
  };
  Placed const placed[] = {
      {0, "Vorn::StreamingStatus"},
      {22, "Vorn::PlatformStatus"},
      {43, "Vorn::Config"},
      {56, "Vorn::VornEnabled"},
      {74, "Vorn::QLenInterval"},
      {93, "Vorn::Warning"},
      {128, "Vorn::PercentageThresholdsConfig"},
      {161, "Vorn::DefaultThresholdsConfig"},
      {191, "Vorn::GlobalThresholdsConfig"},
      {220, "Vorn::PortConfig"},
      {237, "Vorn::Percentage"},
      {254, "Vorn::QueueLength"},
      {272, "Vorn::QueueLenUnit"},
      {291, "Vorn::Hardware::Status"},
      {314, "Vorn::Hardware::Platform"},
  };
  std::vector<unsigned char> expected(339, 0);
  for (Placed const& name : placed) {
    std::memcpy(expected.data() + name.offset, name.name, std::strlen(name.name));
  }

  Section const section = findSection(fileBytes(VORN_LIBRARY_FILE), ".kyn.type");
  EXPECT_EQ(section.header.sh_type, SHT_PROGBITS);
  EXPECT_EQ(section.header.sh_flags & (SHF_ALLOC | SHF_WRITE | SHF_EXECINSTR),
            SHF_ALLOC | SHF_WRITE);
  EXPECT_EQ(section.header.sh_addralign, 32u);
  EXPECT_EQ(section.header.sh_addr % 32, 0u);
  EXPECT_EQ(section.header.sh_size, 339u);
  EXPECT_EQ(section.bytes, expected);
}

// The registry keeps the library's descriptors for good, so the library must stay mapped
// after a host's dlclose, whatever else it holds.
TEST(LibraryFileTest, LibraryIsNeverUnloaded) {
  Section const dynamic = findSection(fileBytes(VORN_LIBRARY_FILE), ".dynamic");
  std::uint64_t flags = 0;
  for (std::size_t at = 0; at + sizeof(Dyn) <= dynamic.bytes.size(); at += sizeof(Dyn)) {
    Dyn entry{};
    std::memcpy(&entry, dynamic.bytes.data() + at, sizeof entry);
    if (entry.d_tag == DT_FLAGS_1) {
      flags = entry.d_un.d_val;
    }
  }
  EXPECT_NE(flags & DF_1_NODELETE, 0u);
}

}  // namespace
