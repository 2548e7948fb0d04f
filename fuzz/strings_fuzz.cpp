// Fuzz target for KXString and KXStringSequence: random operations on a pool
// of strings and two sequences, checked after every step against a model of
// each representation (its text, its room, whether it has a buffer) and of
// who holds it (which strings and sequence entries share it).
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t, std::uint32_t
#include <cstring>  // std::memcmp, std::memcpy, std::strlen
#include <map>      // buffer address -> representation, for the sharing check
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "string_probe.h"
#include "tevrin/strings.h"

using Tevrin33::KXString;
using Tevrin33::KXStringSequence;
using tevrin_test::StringProbe;

namespace {

// What one representation should hold.
struct RepModel {
  std::string text;
  std::uint32_t capacity;
  bool hasBuffer;
};

constexpr unsigned int kSlots = 4;
constexpr unsigned int kSequences = 2;
// Appends that would pass this length are skipped, so that repeated
// self-appends cannot make a run slow.
constexpr std::size_t kLongest = 2048;

// Text as a caller passes it: bytes that may hold a NUL, or no text at all.
struct Argument {
  std::string bytes;
  bool null = false;
  const char* Pointer() const { return null ? nullptr : bytes.c_str(); }
  // What a const char* view sees: up to the first NUL.
  std::string AsCString() const { return null ? std::string() : std::string(bytes.c_str()); }
};

class StringsModel {
 public:
  explicit StringsModel(tevrin_fuzz::OpReader& in) : mIn(in) {}

  void Run() {
    while (mIn.More()) {
      Step();
      Check();
    }
  }

 private:
  // ---- model helpers ----

  int NewRep(const std::string& text, std::uint32_t capacity, bool hasBuffer = true) {
    mReps.push_back(RepModel{text, capacity, hasBuffer});
    return static_cast<int>(mReps.size() - 1);
  }

  unsigned int Holders(int rep) const {
    unsigned int holders = 0;
    for (unsigned int i = 0; i < kSlots; ++i) holders += mSlots[i].has_value() && mSlotRep[i] == rep;
    for (const auto& entries : mSequenceModel)
      for (int entry : entries) holders += entry == rep;
    return holders;
  }

  // In-place growth rule: sized by the maximum count, exact fit.
  static void AppendInPlace(RepModel& rep, const std::string& text, std::uint32_t n) {
    if (text.empty() || n == 0) return;
    const std::size_t need = rep.text.size() + n;
    if (rep.capacity <= need) {
      rep.capacity = static_cast<std::uint32_t>(need + 1);
      rep.hasBuffer = true;
    }
    rep.text += text.substr(0, n);
  }

  // The copy-on-write append of `text` (a C-string view) with count `n`.
  void ModelAppend(unsigned int slot, const std::string& text, std::uint32_t n) {
    if (text.empty()) return;
    int& rep = mSlotRep[slot];
    if (Holders(rep) == 1) {
      AppendInPlace(mReps[rep], text, n);
      return;
    }
    const std::string old = mReps[rep].text;
    const int own = NewRep(old, static_cast<std::uint32_t>(old.size() + n + 1));
    AppendInPlace(mReps[own], text, n);
    rep = own;
  }

  KXString& Slot(unsigned int i) {
    if (!mSlots[i]) {
      mSlots[i].emplace();
      mSlotRep[i] = NewRep("", 1);
    }
    return *mSlots[i];
  }
  // By value: making a slot's string can move the model's records.
  std::string TextOf(unsigned int i) {
    Slot(i);
    return mReps[mSlotRep[i]].text;
  }

  Argument ReadArgument() {
    Argument a;
    a.null = mIn.Below(8) == 0;
    if (!a.null) a.bytes = mIn.Text(10);
    return a;
  }

  bool TooLong(std::size_t length) const { return length > kLongest; }

  // ---- one operation ----

  void Step() {
    const unsigned int op = mIn.Below(30);
    const unsigned int i = mIn.Below(kSlots);
    const unsigned int j = mIn.Below(kSlots);
    // Every operation but the destruction finds its strings alive.
    if (op != 21) {
      Slot(i);
      Slot(j);
    }
    switch (op) {
      case 0: {  // KXString(const char*)
        const Argument a = ReadArgument();
        const std::string t = a.AsCString();
        mSlots[i].emplace(a.Pointer());
        mSlotRep[i] = NewRep(t, static_cast<std::uint32_t>(t.size() + 1));
        break;
      }
      case 1: {  // KXString(const char*, n)
        const Argument a = ReadArgument();
        const std::uint32_t n = mIn.Below(16);
        mSlots[i].emplace(a.Pointer(), n);
        mSlotRep[i] = NewRep(a.AsCString().substr(0, n), n + 1);
        break;
      }
      case 2: {  // KXString(n), KXString(), KXString(nullptr)
        const std::uint32_t n = mIn.Below(40);
        switch (mIn.Below(3)) {
          case 0:
            mSlots[i].emplace(n);
            mSlotRep[i] = NewRep("", n + 1);
            break;
          case 1:
            mSlots[i].emplace();
            mSlotRep[i] = NewRep("", 1);
            break;
          default:
            mSlots[i].emplace(nullptr);
            mSlotRep[i] = NewRep("", 1);
            break;
        }
        break;
      }
      case 3:  // copy construction
        Slot(j);
        if (i == j) break;
        mSlots[i].emplace(*mSlots[j]);
        mSlotRep[i] = mSlotRep[j];
        break;
      case 4:  // assignment, to itself included
        Slot(i);
        Slot(j);
        *mSlots[i] = *mSlots[j];
        mSlotRep[i] = mSlotRep[j];
        break;
      case 5: {  // Append(text, n)
        const Argument a = ReadArgument();
        const std::uint32_t n = mIn.Below(16);
        Slot(i);
        if (TooLong(TextOf(i).size() + n)) break;
        mSlots[i]->Append(a.Pointer(), n);
        ModelAppend(i, a.AsCString(), n);
        break;
      }
      case 6: {  // Append(text) and +=
        const Argument a = ReadArgument();
        const std::string t = a.AsCString();
        Slot(i);
        if (mIn.Flag()) {
          mSlots[i]->Append(a.Pointer());
        } else {
          KXString& self = (*mSlots[i] += a.Pointer());
          FUZZ_CHECK(&self == &*mSlots[i]);
        }
        ModelAppend(i, t, static_cast<std::uint32_t>(t.size()));
        break;
      }
      case 7: {  // Append(char)
        const char ch = static_cast<char>(mIn.Byte());
        Slot(i).Append(ch);
        ModelAppend(i, ch == '\0' ? std::string() : std::string(1, ch), 1);
        break;
      }
      case 8: {  // Append(KXString) and += KXString, self-append included
        Slot(i);
        const std::string t = TextOf(j);
        if (TooLong(TextOf(i).size() + t.size())) break;
        if (mIn.Flag()) {
          mSlots[i]->Append(*mSlots[j]);
        } else {
          KXString& self = (*mSlots[i] += *mSlots[j]);
          FUZZ_CHECK(&self == &*mSlots[i]);
        }
        ModelAppend(i, t, static_cast<std::uint32_t>(t.size()));
        break;
      }
      case 9: {  // <<= and computeDigits
        const std::uint32_t value = mIn.Flag() ? mIn.U32() : mIn.Byte();
        const std::string digits = std::to_string(value);
        Slot(i);
        FUZZ_CHECK(mSlots[i]->computeDigits(value) == digits.size());
        *mSlots[i] <<= value;
        ModelAppend(i, digits, static_cast<std::uint32_t>(digits.size() + 1));
        break;
      }
      case 10:  // Clear
        Slot(i).Clear();
        if (!TextOf(i).empty()) mSlotRep[i] = NewRep("", 1);
        break;
      case 11: {  // KXString + KXString: always a new representation
        const unsigned int k = mIn.Below(kSlots);
        const std::string t = TextOf(j) + TextOf(k);
        if (TooLong(t.size())) break;
        KXString sum = *mSlots[j] + *mSlots[k];
        mSlots[i].emplace(sum);
        mSlotRep[i] = NewRep(t, static_cast<std::uint32_t>(t.size() + 1));
        break;
      }
      case 12:    // KXString + text
      case 13: {  // text + KXString
        const Argument a = ReadArgument();
        const std::string t = a.AsCString();
        Slot(j);
        const std::string sum = op == 12 ? TextOf(j) + t : t + TextOf(j);
        if (TooLong(sum.size())) break;
        KXString result = op == 12 ? *mSlots[j] + a.Pointer() : a.Pointer() + *mSlots[j];
        mSlots[i].emplace(result);
        mSlotRep[i] = t.empty() ? mSlotRep[j] : NewRep(sum, static_cast<std::uint32_t>(sum.size() + 1));
        break;
      }
      case 14: {  // count, with the needles and lengths callers may pass
        std::string needle = mIn.Text(4);
        needle = needle.c_str();
        const std::uint32_t len = mIn.Below(static_cast<unsigned int>(needle.size() + 1));
        const std::string text = TextOf(i);
        std::uint32_t expected = 0;
        if (!needle.empty()) {
          const std::size_t step = len == 0 ? needle.size() : len;
          for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + step))
            ++expected;
        }
        FUZZ_CHECK(mSlots[i]->count(needle.c_str(), len) == expected);
        if (mIn.Flag()) FUZZ_CHECK(mSlots[i]->count(nullptr, len) == 0);
        break;
      }
      case 15: {  // Contains
        std::string needle = mIn.Text(4);
        needle = needle.c_str();
        const int expected = needle.empty() || TextOf(i).find(needle) != std::string::npos;
        FUZZ_CHECK(mSlots[i]->Contains(needle.c_str()) == expected);
        break;
      }
      case 16: {  // comparisons with strings and with text, both ways round
        const Argument a = ReadArgument();
        const bool sameText = TextOf(i) == TextOf(j);
        FUZZ_CHECK((*mSlots[i] == *mSlots[j]) == sameText);
        FUZZ_CHECK((*mSlots[i] != *mSlots[j]) == !sameText);
        const bool equalsText = !a.null && TextOf(i) == a.AsCString();
        FUZZ_CHECK((*mSlots[i] == a.Pointer()) == equalsText);
        FUZZ_CHECK((*mSlots[i] != a.Pointer()) == !equalsText);
        FUZZ_CHECK((a.Pointer() == *mSlots[i]) == equalsText);
        FUZZ_CHECK((a.Pointer() != *mSlots[i]) == !equalsText);
        break;
      }
      case 17: {  // indexing, past the end included
        const std::string text = TextOf(i);
        const unsigned int index = mIn.Below(static_cast<unsigned int>(text.size() + 3));
        const char expected = index < text.size() ? text[index] : '\0';
        FUZZ_CHECK((*mSlots[i])[index] == expected);
        FUZZ_CHECK((*mSlots[i])[static_cast<int>(index)] == expected);
        FUZZ_CHECK((*mSlots[i])[-1 - static_cast<int>(mIn.Byte())] == '\0');
        FUZZ_CHECK((*mSlots[i])[0xFFFFFFFFu] == '\0');
        break;
      }
      case 18: {  // Access(true): a private copy
        const std::string text = TextOf(i);
        char* copy = mSlots[i]->Access(true);
        FUZZ_CHECK(copy != nullptr && copy != mSlots[i]->Access());
        FUZZ_CHECK(std::memcmp(copy, text.c_str(), text.size() + 1) == 0);
        delete[] copy;
        break;
      }
      case 19: {  // OwnString adopts the caller's array, or none
        const Argument a = ReadArgument();
        if (a.null) {
          mSlots[i].emplace(KXString::OwnString(nullptr));
          mSlotRep[i] = NewRep("", 1, false);
          break;
        }
        const std::string t = a.AsCString();
        char* array = new char[t.size() + 1];
        std::memcpy(array, t.c_str(), t.size() + 1);
        mSlots[i].emplace(KXString::OwnString(array));
        FUZZ_CHECK(mSlots[i]->Access() == array);
        mSlotRep[i] = NewRep(t, static_cast<std::uint32_t>(t.size() + 1));
        break;
      }
      case 20: {  // a write through Access(false) shows in every holder
        const std::string text = TextOf(i);
        if (text.empty()) break;
        const unsigned int index = mIn.Below(static_cast<unsigned int>(text.size()));
        const char ch = static_cast<char>('a' + mIn.Below(3));
        mSlots[i]->Access(false)[index] = ch;
        mReps[mSlotRep[i]].text[index] = ch;
        break;
      }
      case 21:  // the string goes
        if (mSlots[i]) mSlots[i].reset();
        break;
      case 22:  // sequence Append
        Slot(i);
        mSequences[j % kSequences].Append(*mSlots[i]);
        mSequenceModel[j % kSequences].push_back(mSlotRep[i]);
        break;
      case 23: {  // sequence Remove, past the end included
        auto& entries = mSequenceModel[j % kSequences];
        const unsigned int index = mIn.Below(static_cast<unsigned int>(entries.size() + 2));
        mSequences[j % kSequences].Remove(index);
        if (index < entries.size()) entries.erase(entries.begin() + index);
        break;
      }
      case 24: {  // sequence Get into a string, past the end included
        auto& entries = mSequenceModel[j % kSequences];
        const unsigned int index = mIn.Below(static_cast<unsigned int>(entries.size() + 2));
        mSlots[i].emplace(mSequences[j % kSequences].Get(index));
        mSlotRep[i] = index < entries.size() ? entries[index] : NewRep("", 1);
        break;
      }
      case 25:  // sequence Clear
        mSequences[j % kSequences].Clear();
        mSequenceModel[j % kSequences].clear();
        break;
      case 26: {  // sequence assignment, to itself included
        const unsigned int to = i % kSequences, from = j % kSequences;
        mSequences[to] = mSequences[from];
        mSequenceModel[to] = std::vector<int>(mSequenceModel[from]);
        break;
      }
      case 27: {  // sequence copy construction, checked and then dropped
        const KXStringSequence copy(mSequences[j % kSequences]);
        mSequenceModel.push_back(mSequenceModel[j % kSequences]);
        CheckSequence(copy, mSequenceModel.back());
        mSequenceModel.pop_back();
        break;
      }
      default:  // reading a string back whole
        Slot(i);
        break;
    }
  }

  // ---- comparing the library with the model ----

  void CheckSlot(unsigned int i) {
    const KXString& s = *mSlots[i];
    const RepModel& rep = mReps[mSlotRep[i]];
    FUZZ_CHECK(s.Length() == rep.text.size());
    FUZZ_CHECK(StringProbe::Capacity(s) == rep.capacity);
    FUZZ_CHECK(StringProbe::RefCount(s) == Holders(mSlotRep[i]));
    if (rep.hasBuffer) {
      FUZZ_CHECK(s.Access() != nullptr);
      FUZZ_CHECK(std::memcmp(s.Access(), rep.text.c_str(), rep.text.size() + 1) == 0);
      FUZZ_CHECK(static_cast<const char*>(s) == s.Access());
    } else {
      FUZZ_CHECK(s.Access() == nullptr);
    }
  }

  // Buffers and representations must correspond one to one.
  void NoteBuffer(const char* buffer, int rep) {
    if (buffer == nullptr) return;
    auto byBuffer = mBufferRep.emplace(buffer, rep);
    FUZZ_CHECK(byBuffer.first->second == rep);
    auto byRep = mRepBuffer.emplace(rep, buffer);
    FUZZ_CHECK(byRep.first->second == buffer);
  }

  void CheckSequence(const KXStringSequence& sequence, const std::vector<int>& entries) {
    FUZZ_CHECK(sequence.Count() == entries.size());
    for (unsigned int index = 0; index < entries.size(); ++index) {
      const KXString entry(sequence.Get(index));
      const RepModel& rep = mReps[entries[index]];
      FUZZ_CHECK(entry.Length() == rep.text.size());
      FUZZ_CHECK(StringProbe::RefCount(entry) == Holders(entries[index]) + 1);  // + the entry read back
      if (rep.hasBuffer) FUZZ_CHECK(std::memcmp(entry.Access(), rep.text.c_str(), rep.text.size() + 1) == 0);
      NoteBuffer(entry.Access(), entries[index]);
    }
    const KXString past(sequence.Get(static_cast<unsigned int>(entries.size())));
    FUZZ_CHECK(past.Length() == 0 && past.Access() != nullptr && past.Access()[0] == '\0');
    FUZZ_CHECK(StringProbe::RefCount(past) == 1 && StringProbe::Capacity(past) == 1);
    FUZZ_CHECK(mBufferRep.count(past.Access()) == 0);
  }

  void Check() {
    mBufferRep.clear();
    mRepBuffer.clear();
    for (unsigned int i = 0; i < kSlots; ++i) {
      if (!mSlots[i]) continue;
      CheckSlot(i);
      NoteBuffer(mSlots[i]->Access(), mSlotRep[i]);
    }
    for (unsigned int k = 0; k < kSequences; ++k) CheckSequence(mSequences[k], mSequenceModel[k]);
  }

  tevrin_fuzz::OpReader& mIn;
  std::vector<RepModel> mReps;  // every representation ever made, by number
  KXStringSequence mSequences[kSequences];
  std::vector<std::vector<int>> mSequenceModel = std::vector<std::vector<int>>(kSequences);
  std::optional<KXString> mSlots[kSlots];
  int mSlotRep[kSlots] = {-1, -1, -1, -1};
  std::map<const char*, int> mBufferRep;
  std::map<int, const char*> mRepBuffer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tevrin_fuzz::OpReader in(data, size);
  StringsModel model(in);
  model.Run();
  return 0;
}
