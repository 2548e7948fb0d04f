// SPDX-License-Identifier: MIT
// example_io.h - input, output and error messages shared by the example
// programs: a file or standard input read by lines or characters, quoting of
// text for display, and the one-line error report.
//
// Plain C stdio underneath, because it reports what iostreams hide: a
// directory opens for reading on some systems and only the first read fails,
// and ferror() tells that apart from the end of the file.
#ifndef TEVRIN_EXAMPLES_EXAMPLE_IO_H
#define TEVRIN_EXAMPLES_EXAMPLE_IO_H

#include <cerrno>   // errno
#include <cstddef>  // std::size_t
#include <cstdio>   // std::FILE, std::fopen, std::getc, std::fread
#include <cstring>  // std::strerror
#include <new>      // std::bad_alloc
#include <string>

/// A readable file, or standard input for the name "-". Closes what it opened.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (mFile != nullptr && mFile != stdin) std::fclose(mFile);
  }

  /// Opens `path` in binary mode, so that the bytes arrive as they are stored.
  /// False when it cannot be opened or read; Error() then says why.
  bool Open(const std::string& path) {
    mPath = path;
    if (path == "-") {
      mFile = stdin;
      return true;
    }
    mFile = std::fopen(path.c_str(), "rb");
    if (mFile == nullptr) {
      Note(errno);
      return false;
    }
    // Read one byte ahead, so that a file that opens but cannot be read (a
    // directory, on some systems) fails here, before the program prints
    // anything, rather than at the first read.
    const int first = Get();
    if (first != EOF) std::ungetc(first, mFile);
    return !Failed();
  }

  /// The next byte as an unsigned char, or EOF at the end or on a read error
  /// (check Failed() after the last call).
  int Get() {
    int ch = std::getc(mFile);
    if (ch == EOF && std::ferror(mFile) && mError.empty()) Note(errno);
    return ch;
  }

  /// Reads up to `size` bytes into `buffer`; returns how many, 0 at the end
  /// or on a read error (check Failed() after the last call).
  std::size_t Read(char* buffer, std::size_t size) {
    const std::size_t got = std::fread(buffer, 1, size, mFile);
    if (got < size && std::ferror(mFile) && mError.empty()) Note(errno);
    return got;
  }

  /// The next line without its '\n' (and without a '\r' before it, so that
  /// files written on Windows read the same). False when no line is left or a
  /// read failed.
  bool ReadLine(std::string& line) {
    line.clear();
    int ch = Get();
    if (ch == EOF) return false;
    for (; ch != EOF && ch != '\n'; ch = Get()) line.push_back(static_cast<char>(ch));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return !Failed();
  }

  /// Whether opening or reading failed.
  bool Failed() const { return !mError.empty(); }
  /// "<path>: <reason>", for a message after the program's name.
  std::string Error() const { return (mPath == "-" ? std::string("standard input") : mPath) + ": " + mError; }
  /// The name given to Open.
  const std::string& Path() const { return mPath; }

 private:
  /// Keeps the reason for the first failure.
  void Note(int error) { mError = error != 0 ? std::strerror(error) : "read error"; }

  std::FILE* mFile = nullptr;  ///< owned unless it is stdin
  std::string mPath;           ///< as given to Open
  std::string mError;          ///< empty while all is well
};

/// `text` (`length` bytes, NULs included) between double quotes, with '"',
/// '\\' and every byte outside printable ASCII escaped, so that one item
/// always prints on one line.
inline std::string Quote(const char* text, std::size_t length) {
  static const char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    switch (ch) {
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      default:
        if (ch >= 0x20 && ch < 0x7f) {
          quoted += static_cast<char>(ch);
        } else {
          quoted += "\\x";
          quoted += kHex[ch >> 4];
          quoted += kHex[ch & 0xf];
        }
    }
  }
  return quoted + "\"";
}

/// Prints "<program>: <message>" on standard error as one line and returns
/// `status`, for `return Fail(...)` from main.
inline int Fail(const char* program, const std::string& message, int status) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  return status;
}

/// Flushes standard output and reports whether everything written reached
/// it; a program that ends with a full disk or a closed pipe must not claim
/// success.
inline bool OutputWritten() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

/// Runs a program's `run(argc, argv)` and returns its status. The library
/// reports a failed allocation by passing the exception on; here it ends the
/// program with a one-line message like any other failure.
inline int RunProgram(const char* program, int (*run)(int, char**), int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail(program, "out of memory", 1);
  }
}

#endif  // TEVRIN_EXAMPLES_EXAMPLE_IO_H
