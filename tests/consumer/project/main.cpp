// Uses a little of every installed header, so that a missing header, export
// or library file fails the build or the run.
#include <cstdio>

#include <tevrin/arrays.h>
#include <tevrin/strings.h>

int main() {
  Tevrin33::KXString greeting("installed ");
  greeting += "Tevrin";
  Tevrin33::KXStringSequence words;
  words.Append(greeting);

  CVArray slots;
  slots.Append(&words);

  const bool ok = words.Get(0) == "installed Tevrin" && slots.Get(0) == &words;
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", words.Get(0).Access());
  return ok ? 0 : 1;
}
