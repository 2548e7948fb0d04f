// SPDX-License-Identifier: MIT
// pipeline.cpp - the lines of a file passed through a chain of labelled
// handlers (stop, filter, rewrite, count) that the command line rearranges.
//
// Shows an RDCDispatcher guarded by a std::mutex section, handlers written as
// lambdas over a data class derived from RDCData (CallableHandler narrows the
// datum for them), range-for over the chain with NarrowTo, and the reordering
// of the chain by label. Run with --help.
#include <algorithm>   // std::find_if
#include <cstdio>      // std::printf
#include <cstring>     // std::strstr
#include <functional>  // std::function
#include <iterator>    // std::begin, std::end
#include <memory>      // std::unique_ptr
#include <new>         // std::bad_alloc
#include <string>
#include <vector>

#include "example_io.h"
#include "mutex_section.h"
#include "tevrin/dispatch.h"

using Tevrin33::KXString;

namespace {

const char kProgram[] = "tevrin-pipeline";

const char kUsage[] =
    "usage: tevrin-pipeline [options] FILE\n"
    "Passes each line of FILE (- for standard input) through a chain of handlers,\n"
    "built in the order stop, filter, rewrite, count, and prints what each one did.\n"
    "  --drop TEXT        filter: drop the lines that contain TEXT (default \"#\")\n"
    "  --replace FROM=TO  rewrite: replace each FROM by TO (without it, rewrite is off)\n"
    "  --stop-at TEXT     stop: end the input at the line TEXT (default \"END\")\n"
    "  --before A,B       move handler A immediately before handler B\n"
    "  --after A,B        move handler A immediately after handler B\n"
    "  --order A,B        move handler A before handler B unless it already is\n"
    "  --disable LABEL    switch handler LABEL off (it keeps its place)\n"
    "  -h, --help         print this help\n"
    "The last four options apply in the order given. Exit status: 0 on success,\n"
    "1 when FILE cannot be read, 2 for a usage error.\n";

/// What the steps of Run return to let the program go on; any other value is
/// the exit status.
constexpr int kGoOn = -1;

/// "1 line", "2 lines": a count with its noun.
std::string Counted(unsigned long n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// ---- Options ----------------------------------------------------------------

/// An option that rearranges the chain by label, and the operation it calls.
struct Reordering {
  const char* option;
  void (RDCDispatcher::*reorder)(const KXString&, const KXString&);
};

const Reordering kReorderings[] = {
    {"--before", &RDCDispatcher::PlaceBefore},
    {"--after", &RDCDispatcher::PlaceAfter},
    {"--order", &RDCDispatcher::Order},
};

/// One rearrangement asked for on the command line.
struct Step {
  std::string option;                                                ///< as given, for messages
  std::string first;                                                 ///< label A, or the label to disable
  std::string second;                                                ///< label B; unused by --disable
  void (RDCDispatcher::*reorder)(const KXString&, const KXString&);  ///< null for --disable
};

/// The command line.
struct Options {
  std::string dropText = "#";
  std::string stopMarker = "END";
  std::string replaceFrom;  ///< empty: the rewrite handler is off
  std::string replaceTo;
  std::vector<Step> steps;  ///< in the order given
  std::string path;
};

/// Splits "A,B" at its first comma; false when there is none.
bool SplitPair(const std::string& value, std::string& first, std::string& second) {
  const std::string::size_type comma = value.find(',');
  if (comma == std::string::npos) return false;
  first = value.substr(0, comma);
  second = value.substr(comma + 1);
  return true;
}

/// Reads the command line into `options`; prints the help for --help.
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return OutputWritten() ? 0 : Fail(kProgram, "cannot write the help", 1);
    }
    const Reordering* reordering = std::find_if(std::begin(kReorderings), std::end(kReorderings),
                                                [&arg](const Reordering& r) { return arg == r.option; });
    const bool reorders = reordering != std::end(kReorderings);
    if (!reorders && arg != "--drop" && arg != "--replace" && arg != "--stop-at" && arg != "--disable") {
      if (arg.size() > 1 && arg[0] == '-')
        return Fail(kProgram, "unknown option '" + arg + "' (see --help)", 2);
      if (!options.path.empty())
        return Fail(kProgram, "one FILE only, not also '" + arg + "' (see --help)", 2);
      options.path = arg;
      continue;
    }
    if (i + 1 == argc) return Fail(kProgram, "option " + arg + " needs a value (see --help)", 2);
    const std::string value = argv[++i];
    if (arg == "--drop") {
      // Every line contains the empty text: the filter would drop them all.
      if (value.empty()) return Fail(kProgram, "--drop needs a non-empty TEXT", 2);
      options.dropText = value;
    } else if (arg == "--stop-at") {
      options.stopMarker = value;
    } else if (arg == "--replace") {
      const std::string::size_type equals = value.find('=');
      if (equals == std::string::npos || equals == 0)
        return Fail(kProgram, "--replace wants FROM=TO with a non-empty FROM, not '" + value + "'", 2);
      options.replaceFrom = value.substr(0, equals);
      options.replaceTo = value.substr(equals + 1);
    } else if (arg == "--disable") {
      options.steps.push_back({arg, value, std::string(), nullptr});
    } else {
      Step step{arg, std::string(), std::string(), reordering->reorder};
      if (!SplitPair(value, step.first, step.second))
        return Fail(kProgram, arg + " wants two labels as A,B, not '" + value + "'", 2);
      options.steps.push_back(step);
    }
  }
  if (options.path.empty()) return Fail(kProgram, "no FILE given (see --help)", 2);
  return kGoOn;
}

// ---- The handlers ---------------------------------------------------------------

/// One line of the input on its way along the chain. The handlers receive it
/// as a LineData& because it has an identity of its own, which its Narrow
/// answers (deferring every other one to its base): that is how the chain
/// tells it apart from other data, without RTTI.
class LineData final : public RDCData {
 public:
  LineData(unsigned long number, const KXString& text) : RDCData(true), mNumber(number), mText(text) {}

  static int GetNarrowInstanceID() { return mNarrowInstanceLineData.mId; }
  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? static_cast<void*>(const_cast<LineData*>(this))
                                       : RDCData::Narrow(id);
  }

  static NarrowInstance mNarrowInstanceLineData;

  unsigned long mNumber;     ///< 1 for the first line of the input
  KXString mText;            ///< the line as the handlers have left it so far
  bool mDropped = false;     ///< a handler took the line out of the output
  bool mEndOfInput = false;  ///< a handler asked for no more lines
};

NarrowInstance LineData::mNarrowInstanceLineData;

/// What the handlers counted, for the summary.
struct Tally {
  bool stopped = false;
  unsigned long dropped = 0;
  unsigned long replaced = 0;
  unsigned long lines = 0;
  unsigned long words = 0;
};

/// `text` with each of its `hits` occurrences of `from` (non-empty, counted
/// from the left without overlaps) replaced by `to`.
KXString ReplaceAll(const KXString& text, const KXString& from, const KXString& to, unsigned int hits) {
  // Room for the whole result up front: appends that fit never reallocate.
  const unsigned long long length =
      text.Length() + static_cast<unsigned long long>(hits) * to.Length() - hits * from.Length();
  if (length >= 0xFFFFFFFFull) throw std::bad_alloc();  // beyond what a KXString holds
  KXString result(static_cast<unsigned int>(length));
  const char* rest = text.Access();
  for (const char* hit; (hit = std::strstr(rest, from.Access())) != nullptr; rest = hit + from.Length()) {
    result.Append(rest, static_cast<unsigned int>(hit - rest));
    result += to;
  }
  result += rest;
  return result;
}

/// One handler of the chain: its label, what it does to a line that reaches
/// it (returning what to report, or nothing), and its line of the summary.
struct Stage {
  const char* label;
  std::function<std::string(LineData&)> work;
  std::function<std::string()> summary;
};

/// The handlers from left to right, in the order they are built.
std::vector<Stage> MakeStages(const Options& options, Tally& tally) {
  const KXString marker(options.stopMarker);
  const KXString drop(options.dropText);
  const KXString from(options.replaceFrom);
  const KXString to(options.replaceTo);
  return {
      // Ends the input at a marker line: stops the pass, so that no handler
      // to its right sees the line, and tells the reading loop to stop.
      {"stop",
       [marker, &tally](LineData& line) -> std::string {
         if (line.mText != marker) return {};
         line.mEndOfInput = true;
         line.Continue(false);
         tally.stopped = true;
         return "end marker, no more input";
       },
       [&tally] { return std::string(tally.stopped ? "stop ended the input" : "stop saw no end marker"); }},
      // Stops the pass for every line that contains a given text.
      {"filter",
       [drop, &tally](LineData& line) -> std::string {
         if (!line.mText.Contains(drop)) return {};
         line.mDropped = true;
         line.Continue(false);
         ++tally.dropped;
         return "dropped, it contains " + Quote(drop.Access(), drop.Length());
       },
       [&tally] { return "filter dropped " + Counted(tally.dropped, "line"); }},
      // Replaces every occurrence of one text by another in the line.
      {"rewrite",
       [from, to, &tally](LineData& line) -> std::string {
         if (from.Length() == 0) return {};
         const unsigned int hits = line.mText.count(from, 0);  // non-overlapping, from the left
         if (hits == 0) return {};
         line.mText = ReplaceAll(line.mText, from, to, hits);
         tally.replaced += hits;
         return "replaced " + Counted(hits, "occurrence") + " of " + Quote(from.Access(), from.Length()) +
                " by " + Quote(to.Access(), to.Length());
       },
       [&tally] { return "rewrite replaced " + Counted(tally.replaced, "occurrence"); }},
      // Counts the lines and words that reach it.
      {"count",
       [&tally](LineData& line) -> std::string {
         unsigned long words = 0;
         bool inWord = false;
         for (char ch : line.mText.View()) {
           const bool space = ch == ' ' || ch == '\t';
           if (!space && !inWord) ++words;
           inWord = !space;
         }
         ++tally.lines;
         tally.words += words;
         return Counted(words, "word");
       },
       [&tally] {
         return "count saw " + Counted(tally.lines, "line") + " and " + Counted(tally.words, "word");
       }},
  };
}

// ---- The chain ------------------------------------------------------------------

/// A handler whose work is a callable on a LineData (other data pass it by),
/// all of one type so that one vector holds them.
using LineHandler = CallableHandler<LineData, std::function<void(LineData&)>>;

/// Builds one handler per stage at the right end of `chain`, in table order.
/// Each prints "line N: <label>: <what>" for what its work reports.
int BuildChain(RDCDispatcher& chain, const std::vector<Stage>& stages,
               std::vector<std::unique_ptr<LineHandler>>& handlers) {
  for (const Stage& stage : stages) {
    auto reporting = [label = stage.label, work = stage.work](LineData& line) {
      const std::string what = work(line);
      if (!what.empty()) std::printf("line %lu: %s: %s\n", line.mNumber, label, what.c_str());
    };
    handlers.push_back(std::make_unique<LineHandler>(&chain, List::Right, stage.label, reporting));
    // Labels are unique within a chain; a refused one leaves the handler
    // inactive.
    if (!handlers.back()->IsActive()) return Fail(kProgram, std::string("label taken: ") + stage.label, 1);
  }
  return kGoOn;
}

/// Applies the rearrangements in the order given. The reordering operations
/// ignore a label that names no handler, so a typing error on the command
/// line is caught here rather than silently leaving the chain as it was.
int Arrange(RDCDispatcher& chain, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    const bool pair = step.reorder != nullptr;
    for (const std::string& label : {step.first, pair ? step.second : step.first}) {
      if (chain.Find(KXString(label)) == nullptr)
        return Fail(kProgram,
                    step.option + ": no handler is labelled '" + label +
                        "' (the labels are stop, filter, rewrite, count)",
                    2);
    }
    if (pair) {
      (chain.*step.reorder)(KXString(step.first), KXString(step.second));
    } else {
      chain.Find(KXString(step.first))->Deactivate();
    }
  }
  return kGoOn;
}

/// The chain's labels from left to right, e.g. "stop -> filter -> count".
/// Nodes that are not handlers are passed over, as the dispatcher does.
std::string DescribeChain(RDCDispatcher& chain) {
  std::string text;
  for (ANINode& node : chain) {
    const RDCHandler* handler = NarrowTo<RDCHandler>(&node);
    if (handler == nullptr) continue;
    if (!text.empty()) text += " -> ";
    text += handler->GetLabel().View();
    if (!handler->IsActive()) text += " (off)";
  }
  return text;
}

/// Passes each line of `path` through the chain, prints the lines that come
/// out of it, then each stage's summary.
int PassLines(RDCDispatcher& chain, const std::string& path, const std::vector<Stage>& stages) {
  InputFile input;
  if (!input.Open(path)) return Fail(kProgram, input.Error(), 1);

  std::printf("chain: %s\n", DescribeChain(chain).c_str());
  std::string text;
  for (unsigned long number = 1; input.ReadLine(text); ++number) {
    // KXString stops at a NUL; a line holding one would be cut short
    // without a word, so it is refused instead.
    if (text.find('\0') != std::string::npos)
      return Fail(kProgram, input.Path() + ": line " + std::to_string(number) + " contains a NUL byte", 1);
    LineData line(number, KXString(text));
    chain.Process(&line);
    if (line.mEndOfInput) break;
    if (!line.mDropped)
      std::printf("line %lu: out: %s\n", number, Quote(line.mText.Access(), line.mText.Length()).c_str());
  }
  if (input.Failed()) return Fail(kProgram, input.Error(), 1);

  std::printf("summary:\n");
  for (const Stage& stage : stages) std::printf("  %s\n", stage.summary().c_str());
  return OutputWritten() ? 0 : Fail(kProgram, "cannot write the output", 1);
}

int Run(int argc, char** argv) {
  Options options;
  if (const int status = ParseOptions(argc, argv, options); status != kGoOn) return status;

  // Destruction runs in reverse: the handlers unlink themselves first, then
  // the dispatcher hands its section back to the factory, which outlives it;
  // the tally outlives the handlers that count into it.
  Tally tally;
  const std::vector<Stage> stages = MakeStages(options, tally);
  MutexSectionFactory locks;
  RDCDispatcher chain(&locks);
  std::vector<std::unique_ptr<LineHandler>> handlers;
  if (const int status = BuildChain(chain, stages, handlers); status != kGoOn) return status;
  if (options.replaceFrom.empty()) chain.Find("rewrite")->Deactivate();
  if (const int status = Arrange(chain, options.steps); status != kGoOn) return status;
  return PassLines(chain, options.path, stages);
}

}  // namespace

int main(int argc, char** argv) { return RunProgram(kProgram, Run, argc, argv); }
