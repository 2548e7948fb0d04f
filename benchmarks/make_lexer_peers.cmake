# Writes the sources of the lexer benchmark's generated peers for one keyword
# set, all from the same word list:
#   <out>/keywords_<set>.inc  the words as C++ string literals, in file order
#   <out>/flex_<set>.l        a flex scanner with function FlexScan<set>
#   <out>/re2c_<set>.re       a re2c scanner with refill, function Re2cScan<set>
#
# Usage: cmake -DWORDS=<keywords file> -DSET=<name> -DOUT=<directory>
#              -DPEERS_HEADER=<path of lexer_peers.h> -P make_lexer_peers.cmake
# The scanners include the header by its full path, so that they need no
# include path into the benchmarks' folder.
#
# Word i (from 0, in file order) is the lexer's pattern i with token i, added
# in that order. A SimpLex lexer lets the longest pattern win at each position
# and, among identical texts, the one added last; flex and re2c also take the
# longest match but break ties by the rule listed first. So both scanners list
# the words last-added first, then a one-byte catch-all, which loses every tie
# to a one-character word and matches NUL, which no word contains.

foreach(var WORDS SET OUT PEERS_HEADER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_lexer_peers.cmake: -D${var}=... is required")
  endif()
endforeach()

file(STRINGS "${WORDS}" lines)
set(words)
set(longest 0)
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  string(REGEX REPLACE "\r$" "" line "${line}")  # a checkout with CRLF endings
  # Letters, digits and underscores only: nothing needs quoting in C++, flex
  # or re2c, and CMake's list handling cannot split a word.
  if(NOT line MATCHES "^[A-Za-z0-9_]+$")
    message(FATAL_ERROR "${WORDS}:${number}: '${line}' is not a word of letters, digits and underscores")
  endif()
  list(APPEND words "${line}")
  string(LENGTH "${line}" length)
  if(length GREATER longest)
    set(longest ${length})
  endif()
endforeach()
list(LENGTH words count)
if(count EQUAL 0)
  message(FATAL_ERROR "${WORDS}: no words")
endif()

cmake_path(GET WORDS FILENAME source)
set(banner "Generated from ${source} by make_lexer_peers.cmake; edit the word list, not this file.")

# The words for the library's lexer and the benchmark's own trie.
set(literals "// ${banner}\n")
foreach(word IN LISTS words)
  string(APPEND literals "\"${word}\",\n")
endforeach()

# Rules, last-added word first.
set(flex_rules)
set(re2c_rules)
math(EXPR last "${count} - 1")
foreach(token RANGE ${last} 0 -1)
  list(GET words ${token} word)
  string(APPEND flex_rules "\"${word}\" stream.Token(${token});\n")
  string(APPEND re2c_rules "      \"${word}\" { stream.Token(${token}); continue; }\n")
endforeach()

# flex -Cf (full tables) over 4 KiB reads. The stream is a local of the
# scanning routine, so that the compiler keeps it in registers; the end rule
# hands it out.
set(flex "/* ${banner} */
%option noyywrap nounput noinput never-interactive batch 8bit
%option prefix=\"tevrin_flex${SET}_\"
%{
#include <algorithm>
#include <cstring>

#include \"${PEERS_HEADER}\"

namespace {
const char* readAt = nullptr;
const char* readEnd = nullptr;
}  // namespace

// Reads of at most 4 KiB from the text in memory, as from a file.
#define YY_INPUT(buffer, result, room)                                                         \\
  {                                                                                             \\
    const std::size_t size = std::min({std::size_t{4096}, static_cast<std::size_t>(room),       \\
                                       static_cast<std::size_t>(readEnd - readAt)});            \\
    std::memcpy(buffer, readAt, size);                                                          \\
    readAt += size;                                                                             \\
    result = size;                                                                              \\
  }
#define YY_DECL static int Scan(tevrin_bench::Stream& out)
%}
%%
  tevrin_bench::Stream stream;
${flex_rules}.|\\n stream.Char(yytext[0]);
<<EOF>> out = stream; return 0;
%%
tevrin_bench::Stream tevrin_bench::FlexScan${SET}(const char* text, std::size_t length) {
  readAt = text;
  readEnd = text + length;
  yyrestart(nullptr);
  Stream out;
  Scan(out);
  return out;
}
")

# re2c with a refilled buffer: 4 KiB reads appended behind the unfinished
# lexeme. re2c checks for room once per lexeme (YYMAXFILL characters, its
# longest), so the refill has a single call site; after the last read the
# buffer is padded with YYMAXFILL NULs, and a lexeme that starts in the
# padding ends the scan. The cursor and its companions are locals whose
# address is never taken, so that they stay in registers; the refill, out of
# line, reports how far it moved the buffer's content and the caller moves
# them.
set(re2c "// ${banner}
#include <algorithm>
#include <cstring>

#include \"${PEERS_HEADER}\"

namespace {

/*!max:re2c*/
constexpr std::size_t kRead = 4096;
constexpr std::size_t kRoom = 8192;
static_assert(kRoom >= kRead + YYMAXFILL, \"an unfinished lexeme and a read must fit\");

struct Input {
  const unsigned char* source;
  const unsigned char* sourceEnd;
  unsigned char buffer[kRoom + YYMAXFILL];
  unsigned char* limit;  // where the last read ended, or the end of the padding
  std::size_t shift;     // how far the last refill moved the buffer's content down
  bool padded;           // whether the text has been read to its end
};

// Moves the unfinished lexeme from `token` to the start of the buffer and
// reads up to 4 KiB behind it, padding the buffer after the last read. False
// when the padding is already there: the scanner never asks then, since every
// lexeme starting before the padding fits.
bool Refill(Input& in, const unsigned char* token) {
  if (in.padded) return false;
  const std::size_t kept = static_cast<std::size_t>(in.limit - token);
  in.shift = static_cast<std::size_t>(token - in.buffer);
  std::memmove(in.buffer, token, kept);
  const std::size_t size = std::min({kRead, kRoom - kept, static_cast<std::size_t>(in.sourceEnd - in.source)});
  std::memcpy(in.buffer + kept, in.source, size);
  in.source += size;
  in.limit = in.buffer + kept + size;
  if (in.source == in.sourceEnd) {
    std::memset(in.limit, 0, YYMAXFILL);
    in.limit += YYMAXFILL;
    in.padded = true;
  }
  return true;
}

}  // namespace

tevrin_bench::Stream tevrin_bench::Re2cScan${SET}(const char* text, std::size_t length) {
  Stream stream;
  Input in;
  in.source = reinterpret_cast<const unsigned char*>(text);
  in.sourceEnd = in.source + length;
  in.limit = in.buffer + kRoom;
  in.padded = false;
  unsigned char* limit = in.limit;
  unsigned char* cursor = limit;
  unsigned char* marker = limit;
  unsigned char* token = limit;
  for (;;) {
    token = cursor;
    /*!re2c
      re2c:api:style = free-form;
      re2c:define:YYCTYPE = \"unsigned char\";
      re2c:define:YYCURSOR = cursor;
      re2c:define:YYMARKER = marker;
      re2c:define:YYLIMIT = limit;
      re2c:define:YYFILL = \"{ if (!Refill(in, token)) return stream; limit = in.limit; cursor -= in.shift; marker -= in.shift; token -= in.shift; }\";
      re2c:define:YYFILL:naked = 1;
${re2c_rules}      [^] {
        if (in.padded && token == limit - YYMAXFILL) return stream;
        stream.Char(static_cast<char>(*token));
        continue;
      }
    */
  }
}
")

file(MAKE_DIRECTORY "${OUT}")
file(WRITE "${OUT}/keywords_${SET}.inc" "${literals}")
file(WRITE "${OUT}/flex_${SET}.l" "${flex}")
file(WRITE "${OUT}/re2c_${SET}.re" "${re2c}")
