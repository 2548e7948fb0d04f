// pipeline.cpp - the lines of a file passed through a chain of labelled
// handlers (stop, filter, rewrite, count) that the command line rearranges.
//
// Shows an RDCDispatcher guarded by a std::mutex section, handler classes
// derived from RDCHandler, a data class derived from RDCData and reached by
// narrowing, and the reordering of the chain by label. Run with --help.
#include <cstdio>   // std::printf
#include <cstring>  // std::strstr
#include <new>      // std::bad_alloc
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

/// "1 line", "2 lines": a count with its noun.
std::string Counted(unsigned long n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

/// One line of the input on its way along the chain. Handlers reach it from
/// the RDCData* they are given by narrowing, which needs no RTTI: the class
/// has its own identity and answers it in Narrow, deferring every other one
/// to its base.
class LineData final : public RDCData {
 public:
  LineData(unsigned long number, const KXString& text) : RDCData(true), mNumber(number), mText(text) {}

  static int GetNarrowInstanceID() { return mNarrowInstanceLineData.mId; }
  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? static_cast<void*>(const_cast<LineData*>(this))
                                       : RDCData::Narrow(id);
  }
  /// The LineData behind `data`, or null when it is another kind of datum.
  static LineData* From(RDCData* data) { return static_cast<LineData*>(data->Narrow(GetNarrowInstanceID())); }

  static NarrowInstance mNarrowInstanceLineData;

  unsigned long mNumber;     ///< 1 for the first line of the input
  KXString mText;            ///< the line as the handlers have left it so far
  bool mDropped = false;     ///< a handler took the line out of the output
  bool mEndOfInput = false;  ///< a handler asked for no more lines
};

NarrowInstance LineData::mNarrowInstanceLineData;

/// What every handler of this program shares: a report line naming the
/// input line and the handler, and a tally printed at the end.
class ReportingHandler : public RDCHandler {
 public:
  using RDCHandler::RDCHandler;

  /// One line of the summary, e.g. "filter dropped 2 lines".
  virtual std::string Summary() const = 0;

 protected:
  /// Prints "line N: <label>: <what>".
  void Report(const LineData& line, const std::string& what) const {
    std::printf("line %lu: %s: %s\n", line.mNumber, GetLabel().Access(), what.c_str());
  }
};

/// Stops the pass for every line that contains a given text, so that no
/// handler to its right sees it.
class FilterHandler : public ReportingHandler {
 public:
  FilterHandler(RDCDispatcher* chain, const KXString& text)
      : ReportingHandler(chain, List::Right), mText(text) {}
  std::string Summary() const override { return "filter dropped " + Counted(mDropped, "line"); }

 protected:
  void Process(RDCData* data) override {
    LineData* line = LineData::From(data);
    if (line == nullptr || !line->mText.Contains(mText)) return;
    line->mDropped = true;
    line->Continue(false);
    ++mDropped;
    Report(*line, "dropped, it contains " + Quote(mText.Access(), mText.Length()));
  }

 private:
  KXString mText;
  unsigned long mDropped = 0;
};

/// Replaces every occurrence of one text by another in the line.
class RewriteHandler : public ReportingHandler {
 public:
  RewriteHandler(RDCDispatcher* chain, const KXString& from, const KXString& to)
      : ReportingHandler(chain, List::Right), mFrom(from), mTo(to) {}
  std::string Summary() const override { return "rewrite replaced " + Counted(mReplaced, "occurrence"); }

 protected:
  void Process(RDCData* data) override {
    LineData* line = LineData::From(data);
    if (line == nullptr || mFrom.Length() == 0) return;
    const unsigned int hits = line->mText.count(mFrom, 0);  // non-overlapping, from the left
    if (hits == 0) return;
    // Room for the whole result up front: appends that fit never reallocate.
    const unsigned long long length =
        line->mText.Length() + static_cast<unsigned long long>(hits) * mTo.Length() - hits * mFrom.Length();
    if (length >= 0xFFFFFFFFull) throw std::bad_alloc();  // beyond what a KXString holds
    KXString result(static_cast<unsigned int>(length));
    const char* rest = line->mText.Access();
    for (const char* hit; (hit = std::strstr(rest, mFrom.Access())) != nullptr; rest = hit + mFrom.Length()) {
      result.Append(rest, static_cast<unsigned int>(hit - rest));
      result += mTo;
    }
    result += rest;
    line->mText = result;
    mReplaced += hits;
    Report(*line, "replaced " + Counted(hits, "occurrence") + " of " + Quote(mFrom.Access(), mFrom.Length()) +
                      " by " + Quote(mTo.Access(), mTo.Length()));
  }

 private:
  KXString mFrom;
  KXString mTo;
  unsigned long mReplaced = 0;
};

/// Counts the lines and words that reach it.
class CountHandler : public ReportingHandler {
 public:
  explicit CountHandler(RDCDispatcher* chain) : ReportingHandler(chain, List::Right) {}
  std::string Summary() const override {
    return "count saw " + Counted(mLines, "line") + " and " + Counted(mWords, "word");
  }

 protected:
  void Process(RDCData* data) override {
    LineData* line = LineData::From(data);
    if (line == nullptr) return;
    unsigned long words = 0;
    bool inWord = false;
    for (const char* p = line->mText.Access(); *p != '\0'; ++p) {
      const bool space = *p == ' ' || *p == '\t';
      if (!space && !inWord) ++words;
      inWord = !space;
    }
    ++mLines;
    mWords += words;
    Report(*line, Counted(words, "word"));
  }

 private:
  unsigned long mLines = 0;
  unsigned long mWords = 0;
};

/// Ends the input at a marker line: stops the pass and tells the reading
/// loop to read no further.
class StopHandler : public ReportingHandler {
 public:
  StopHandler(RDCDispatcher* chain, const KXString& marker)
      : ReportingHandler(chain, List::Right), mMarker(marker) {}
  std::string Summary() const override {
    return mStopped ? "stop ended the input" : "stop saw no end marker";
  }

 protected:
  void Process(RDCData* data) override {
    LineData* line = LineData::From(data);
    if (line == nullptr || line->mText != mMarker) return;
    line->mEndOfInput = true;
    line->Continue(false);
    mStopped = true;
    Report(*line, "end marker, no more input");
  }

 private:
  KXString mMarker;
  bool mStopped = false;
};

/// One rearrangement asked for on the command line.
struct Step {
  std::string option;  ///< as given, for messages
  std::string first;   ///< label A, or the label to disable
  std::string second;  ///< label B; unused by --disable
};

/// The chain's labels from left to right, e.g. "stop -> filter -> count".
/// Nodes that are not handlers are passed over, as the dispatcher does.
std::string DescribeChain(RDCDispatcher& chain) {
  std::string text;
  ANIList::Iterator walk(&chain, List::Right);
  while (walk++) {
    auto* handler = static_cast<RDCHandler*>(walk->Narrow(RDCHandler::GetNarrowInstanceID()));
    if (handler == nullptr) continue;
    if (!text.empty()) text += " -> ";
    text += handler->GetLabel().Access();
    if (!handler->IsActive()) text += " (off)";
  }
  return text;
}

/// Splits "A,B" at its first comma; false when there is none.
bool SplitPair(const std::string& value, std::string& first, std::string& second) {
  const std::string::size_type comma = value.find(',');
  if (comma == std::string::npos) return false;
  first = value.substr(0, comma);
  second = value.substr(comma + 1);
  return true;
}

int Run(int argc, char** argv) {
  std::string dropText = "#";
  std::string stopMarker = "END";
  std::string replaceFrom;
  std::string replaceTo;
  std::vector<Step> steps;
  std::string path;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return OutputWritten() ? 0 : Fail(kProgram, "cannot write the help", 1);
    }
    const bool takesValue = arg == "--drop" || arg == "--replace" || arg == "--stop-at" ||
                            arg == "--before" || arg == "--after" || arg == "--order" || arg == "--disable";
    if (takesValue) {
      if (i + 1 == argc) return Fail(kProgram, "option " + arg + " needs a value (see --help)", 2);
      const std::string value = argv[++i];
      if (arg == "--drop") {
        // Every line contains the empty text: the filter would drop them all.
        if (value.empty()) return Fail(kProgram, "--drop needs a non-empty TEXT", 2);
        dropText = value;
      } else if (arg == "--stop-at") {
        stopMarker = value;
      } else if (arg == "--replace") {
        const std::string::size_type equals = value.find('=');
        if (equals == std::string::npos || equals == 0)
          return Fail(kProgram, "--replace wants FROM=TO with a non-empty FROM, not '" + value + "'", 2);
        replaceFrom = value.substr(0, equals);
        replaceTo = value.substr(equals + 1);
      } else if (arg == "--disable") {
        steps.push_back({arg, value, std::string()});
      } else {
        Step step{arg, std::string(), std::string()};
        if (!SplitPair(value, step.first, step.second))
          return Fail(kProgram, arg + " wants two labels as A,B, not '" + value + "'", 2);
        steps.push_back(step);
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail(kProgram, "unknown option '" + arg + "' (see --help)", 2);
    } else if (!path.empty()) {
      return Fail(kProgram, "one FILE only, not also '" + arg + "' (see --help)", 2);
    } else {
      path = arg;
    }
  }
  if (path.empty()) return Fail(kProgram, "no FILE given (see --help)", 2);

  // Destruction runs in reverse: the handlers unlink themselves first, then
  // the dispatcher hands its section back to the factory, which outlives it.
  MutexSectionFactory locks;
  RDCDispatcher chain(&locks);
  StopHandler stop(&chain, stopMarker.c_str());
  FilterHandler filter(&chain, dropText.c_str());
  RewriteHandler rewrite(&chain, replaceFrom.c_str(), replaceTo.c_str());
  CountHandler count(&chain);
  ReportingHandler* const handlers[] = {&stop, &filter, &rewrite, &count};
  const char* const labels[] = {"stop", "filter", "rewrite", "count"};
  for (int i = 0; i < 4; ++i) {
    // Labels are unique within a chain; Activate refuses a taken one and
    // reports that by leaving the handler inactive.
    if (!handlers[i]->Activate(labels[i])) return Fail(kProgram, std::string("label taken: ") + labels[i], 1);
  }
  if (replaceFrom.empty()) rewrite.Deactivate();

  // The reordering operations ignore a label that names no handler, so a
  // typing error on the command line is caught here rather than silently
  // leaving the chain as it was.
  for (const Step& step : steps) {
    const bool pair = step.option != "--disable";
    for (const std::string& label : {step.first, pair ? step.second : step.first}) {
      if (chain.Find(label.c_str()) == nullptr)
        return Fail(kProgram,
                    step.option + ": no handler is labelled '" + label +
                        "' (the labels are stop, filter, rewrite, count)",
                    2);
    }
    if (step.option == "--before") {
      chain.PlaceBefore(step.first.c_str(), step.second.c_str());
    } else if (step.option == "--after") {
      chain.PlaceAfter(step.first.c_str(), step.second.c_str());
    } else if (step.option == "--order") {
      chain.Order(step.first.c_str(), step.second.c_str());
    } else {
      chain.Find(step.first.c_str())->Deactivate();
    }
  }

  InputFile input;
  if (!input.Open(path)) return Fail(kProgram, input.Error(), 1);

  std::printf("chain: %s\n", DescribeChain(chain).c_str());
  std::string text;
  for (unsigned long number = 1; input.ReadLine(text); ++number) {
    // KXString stops at a NUL; a line holding one would be cut short
    // without a word, so it is refused instead.
    if (text.find('\0') != std::string::npos)
      return Fail(kProgram, input.Path() + ": line " + std::to_string(number) + " contains a NUL byte", 1);
    LineData line(number, text.c_str());
    chain.Process(&line);
    if (line.mEndOfInput) break;
    if (!line.mDropped)
      std::printf("line %lu: out: %s\n", number, Quote(line.mText.Access(), line.mText.Length()).c_str());
  }
  if (input.Failed()) return Fail(kProgram, input.Error(), 1);

  std::printf("summary:\n");
  for (const ReportingHandler* handler : handlers) std::printf("  %s\n", handler->Summary().c_str());
  return OutputWritten() ? 0 : Fail(kProgram, "cannot write the output", 1);
}

}  // namespace

int main(int argc, char** argv) { return RunProgram(kProgram, Run, argc, argv); }
