// SPDX-License-Identifier: MIT
// Uses a little of every installed header, so that a missing header, export
// or library file fails the build or the run.
#include <cstdio>
#include <map>

#include <tevrin/dispatch.h>
#include <tevrin/lexer.h>

namespace {

// Counts the tokens of one pattern.
class Counter : public SimpLex {
 public:
  Counter() { AddPattern("Tevrin", 1); }
  int tokens = 0;

 protected:
  void Output(int) override { ++tokens; }
};

}  // namespace

int main() {
  Tevrin33::KXString greeting("installed ");
  greeting += "Tevrin";
  Tevrin33::KXStringSequence words;
  words.Append(greeting);

  CVArray slots;
  slots.Append(&words);

  std::map<Tevrin33::KXString, int> byText;  // ordered by text, not by address
  for (const Tevrin33::KXString& word : words) ++byText[word];

  RDCDispatcher chain;
  auto handler =
      MakeHandler<RDCData>(&chain, List::Right, "first", [](RDCData& data) { data.Continue(false); });
  RDCData datum(true);
  chain.Process(&datum);

  Counter counter;
  counter.Input(greeting.Access(), greeting.Length());

  const bool ok = words.Get(0) == "installed Tevrin" && slots.Get(0) == &words &&
                  byText[Tevrin33::KXString("installed Tevrin")] == 1 && chain.Find("first") == &handler &&
                  !datum.GetContinue() && counter.tokens == 1;
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", words.Get(0).Access());
  return ok ? 0 : 1;
}
