# SPDX-License-Identifier: MIT
# Writes the sources of the lexer benchmark's generated peers for one keyword
# set, all from the same word list:
#   <out>/keywords_<set>.inc  the words as C++ string literals, in file order
#   <out>/flex_<set>.l        a flex scanner with function FlexScan<set>
#   <out>/flex_items_<set>.l  a flex scanner of items, function FlexItems<set>
#   <out>/re2c_<set>.re       re2c scanners with refill, functions Re2cScan<set>
#                             and Re2cItems<set>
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
#
# The item scanners (FlexItems, Re2cItems) report each token and each maximal
# run of pass-through characters once. Beside the same keyword rules and
# catch-all they have a rule for a run of bytes that begin no keyword, the
# rule a user who skips the text between keywords would write; a keyword's
# first byte that starts no match there is the catch-all's, and the actions
# join consecutive pass-through lexemes into one run (ItemMerger).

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

# The bytes that begin a keyword, each once: the class of a run's bytes is
# all others.
set(starts)
foreach(word IN LISTS words)
  string(SUBSTRING "${word}" 0 1 first)
  string(FIND "${starts}" "${first}" seen)
  if(seen EQUAL -1)
    string(APPEND starts "${first}")
  endif()
endforeach()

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
set(flex_item_rules)
set(re2c_item_rules)
math(EXPR last "${count} - 1")
foreach(token RANGE ${last} 0 -1)
  list(GET words ${token} word)
  string(APPEND flex_rules "\"${word}\" stream.Token(${token});\n")
  string(APPEND re2c_rules "      \"${word}\" { stream.Token(${token}); continue; }\n")
  string(APPEND flex_item_rules "\"${word}\" items.Token(${token});\n")
  string(APPEND re2c_item_rules "      \"${word}\" { items.Token(${token}); continue; }\n")
endforeach()

# flex -Cf (full tables) over 4 KiB reads. The stream is a local of the
# scanning routine, so that the compiler keeps it in registers; the end rule
# hands it out. The two flex scanners differ in their prefix, their result
# and their rules; this is the rest, with @PREFIX@ and @RESULT@ to fill in.
set(flex_frame "/* ${banner} */
%option noyywrap nounput noinput never-interactive batch 8bit
%option prefix=\"@PREFIX@\"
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
#define YY_DECL static int Scan(tevrin_bench::@RESULT@& out)
%}
")
set(flex_run "tevrin_bench::@RESULT@ tevrin_bench::@FUNCTION@${SET}(const char* text, std::size_t length) {
  readAt = text;
  readEnd = text + length;
  yyrestart(nullptr);
  @RESULT@ out;
  Scan(out);
  return out;
}
")
set(flex "${flex_frame}%%
  tevrin_bench::Stream stream;
${flex_rules}.|\\n stream.Char(yytext[0]);
<<EOF>> out = stream; return 0;
%%
${flex_run}")
string(REPLACE "@PREFIX@" "tevrin_flex${SET}_" flex "${flex}")
string(REPLACE "@RESULT@" "Stream" flex "${flex}")
string(REPLACE "@FUNCTION@" "FlexScan" flex "${flex}")
# The items: the keyword rules, then a run of bytes that begin no keyword or
# any one byte; the longest match makes the run as long as it goes.
set(flex_items "${flex_frame}%%
  tevrin_bench::ItemMerger items;
${flex_item_rules}[^${starts}]+|.|\\n items.Pass(yytext[0], static_cast<std::size_t>(yyleng));
<<EOF>> out = items.Done(); return 0;
%%
${flex_run}")
string(REPLACE "@PREFIX@" "tevrin_flexitems${SET}_" flex_items "${flex_items}")
string(REPLACE "@RESULT@" "ItemStream" flex_items "${flex_items}")
string(REPLACE "@FUNCTION@" "FlexItems" flex_items "${flex_items}")

# re2c with a refilled buffer: 4 KiB reads appended behind the unfinished
# lexeme. re2c checks for room once per lexeme (YYMAXFILL characters, its
# longest) and, in the item scanner's run rule, once per byte of the run, so
# the refill has a single call site per scanner; after the last read the
# buffer is padded with YYMAXFILL NULs, and a lexeme that starts in the
# padding ends the scan (the run rule excludes NUL, so a run never enters
# it). The cursor and its companions are locals whose address is never
# taken, so that they stay in registers; the refill, out of line, reports
# how far it moved the buffer's content and the caller moves them.
set(re2c_fill "re2c:define:YYFILL = \"{ if (!Refill(in, token)) return @END@; limit = in.limit; cursor -= in.shift; marker -= in.shift; token -= in.shift; }\";")
string(REPLACE "@END@" "stream" re2c_fill_stream "${re2c_fill}")
string(REPLACE "@END@" "items.Done()" re2c_fill_items "${re2c_fill}")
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

// An empty buffer over `text`: the scanner's first YYFILL reads into it.
void Start(Input& in, const char* text, std::size_t length) {
  in.source = reinterpret_cast<const unsigned char*>(text);
  in.sourceEnd = in.source + length;
  in.limit = in.buffer + kRoom;
  in.padded = false;
}

// Moves the unfinished lexeme from `token` to the start of the buffer and
// reads up to 4 KiB behind it, padding the buffer after the last read. False
// when the padding is already there (the scanner never asks then, since
// every lexeme starting before the padding fits), or when the unfinished
// lexeme fills the buffer (a run of over 8 KiB): the scan then ends early,
// and its result differs from the lexer's.
bool Refill(Input& in, const unsigned char* token) {
  if (in.padded) return false;
  const std::size_t kept = static_cast<std::size_t>(in.limit - token);
  if (kept >= kRoom) return false;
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
  Start(in, text, length);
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
      ${re2c_fill_stream}
      re2c:define:YYFILL:naked = 1;
${re2c_rules}      [^] {
        if (in.padded && token == limit - YYMAXFILL) return stream;
        stream.Char(static_cast<char>(*token));
        continue;
      }
    */
  }
}

// The items: the keyword rules, then a run of bytes that begin no keyword
// (nor NUL, the padding's byte) or any one byte.
tevrin_bench::ItemStream tevrin_bench::Re2cItems${SET}(const char* text, std::size_t length) {
  ItemMerger items;
  Input in;
  Start(in, text, length);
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
      ${re2c_fill_items}
      re2c:define:YYFILL:naked = 1;
${re2c_item_rules}      [^${starts}\\x00]+ {
        items.Pass(static_cast<char>(*token), static_cast<std::size_t>(cursor - token));
        continue;
      }
      [^] {
        if (in.padded && token == limit - YYMAXFILL) return items.Done();
        items.Pass(static_cast<char>(*token), 1);
        continue;
      }
    */
  }
}
")

# re2c over the whole text at once, as a user scans a buffer held in
# memory: no refill and no bounds check, the NUL that ends the text (as
# std::string::c_str() gives it) being the sentinel. No keyword contains NUL,
# so no lexeme reads past it; a NUL inside the text is the catch-all's.
set(re2c_whole "// ${banner}
#include \"${PEERS_HEADER}\"

// Requires: text[length] is NUL.
tevrin_bench::ItemStream tevrin_bench::@FUNCTION@${SET}(const char* text, std::size_t length) {
  ItemMerger items;
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = cursor + length;
  const unsigned char* marker = cursor;
  for (;;) {
    const unsigned char* token = cursor;
    /*!re2c
      re2c:api:style = free-form;
      re2c:define:YYCTYPE = \"unsigned char\";
      re2c:define:YYCURSOR = cursor;
      re2c:define:YYMARKER = marker;
      re2c:yyfill:enable = 0;
${re2c_item_rules}      [^${starts}\\x00]+ {
        items.Pass(static_cast<char>(*token), static_cast<std::size_t>(cursor - token));
        continue;
      }
      [^] {
        if (token == end) return items.Done();
        items.Pass(static_cast<char>(*token), 1);
        continue;
      }
    */
  }
}
")
# One source per re2c setting, as the function's name differs.
string(REPLACE "@FUNCTION@" "Re2cWholeItems" re2c_whole_plain "${re2c_whole}")
string(REPLACE "@FUNCTION@" "Re2cWholeBitsItems" re2c_whole_bits "${re2c_whole}")

file(MAKE_DIRECTORY "${OUT}")
file(WRITE "${OUT}/keywords_${SET}.inc" "${literals}")
file(WRITE "${OUT}/flex_${SET}.l" "${flex}")
file(WRITE "${OUT}/flex_items_${SET}.l" "${flex_items}")
file(WRITE "${OUT}/re2c_${SET}.re" "${re2c}")
file(WRITE "${OUT}/re2c_whole_${SET}.re" "${re2c_whole_plain}")
file(WRITE "${OUT}/re2c_whole_bits_${SET}.re" "${re2c_whole_bits}")
