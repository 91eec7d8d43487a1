// Writes the fixed recording anew: the bytes that a publishing end writes now for the
// recording's entities, as the header tests/replication/Recording.h.
//
//   replication_record FILE      writes the header to FILE
//   replication_record           writes it to the standard output
//
// Run it only when the log's bytes are meant to change (a new attribute, a new field of a
// record, a new byte form), from a 64-bit build, and review the difference before it is
// committed: the recording test exists to show every change of those bytes. The exit status
// is 0 when the header was written, 1 when it could not be, 2 for a bad command line.
#include <cstddef>
#include <cstdio>
#include <string>
#include <tests/replication/Recorded.h>
#include <vector>

namespace {

constexpr std::size_t digitsPerLine = 64;

std::string header(std::vector<std::byte> const& bytes) {
  static char const digits[] = "0123456789abcdef";
  std::string hex;
  for (std::byte const b : bytes) {
    hex += digits[std::to_integer<unsigned>(b) >> 4];
    hex += digits[std::to_integer<unsigned>(b) & 15];
  }
  std::string text =
      "// The bytes that the recording test publishes and reads, as hex: two entities, "
      "introduced and\n"
      "// sent whole. Written by replication_record (tests/replication/record/Record.cpp) from "
      "a\n"
      "// 64-bit build; a change of the log's byte form shows here first.\n"
      "#pragma once\n"
      "\n"
      "namespace ReplicationTest {\n"
      "\n"
      "inline constexpr char const* recording =";
  for (std::size_t at = 0; at < hex.size(); at += digitsPerLine) {
    text += "\n    \"" + hex.substr(at, digitsPerLine) + "\"";
  }
  text += ";\n\n}  // namespace ReplicationTest\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: replication_record [FILE]\n");
    return 2;
  }
  std::string const text = header(ReplicationTest::published());
  std::FILE* const out = argc == 2 ? std::fopen(argv[1], "w") : stdout;
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool const written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  bool const closed = argc == 2 ? std::fclose(out) == 0 : std::fflush(out) == 0;
  return written && closed ? 0 : 1;
}
