// SPDX-License-Identifier: MIT
// Fuzz target for KXString and KXStringSequence: random operations on a pool
// of strings and two sequences, checked after every step against a model of
// each representation (its text, its room, whether it has a buffer) and of
// who holds it (which strings and sequence entries share it). Writes through
// Access(false) may put a NUL inside a length; the model then tells the
// Length() bytes from the text that the copies and comparisons read.
#include <cstddef>     // std::size_t
#include <cstdint>     // std::uint8_t, std::uint32_t
#include <cstring>     // std::memcmp, std::memcpy, std::strlen
#include <functional>  // std::hash
#include <map>         // buffer address -> representation, for the sharing check
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "string_probe.h"
#include "tevrin/strings.h"

using Tevrin33::KXString;
using Tevrin33::KXStringSequence;
using tevrin_test::StringProbe;

namespace {

// What one representation should hold. `text` is all Length() bytes of the
// buffer; a NUL written inside them ends what the library copies and
// compares (CText).
struct RepModel {
  std::string text;
  std::uint32_t capacity;
  bool hasBuffer;
};

// The bytes up to the first NUL: what a copy of a string's text takes and
// what its comparisons read.
std::string CText(const std::string& bytes) { return std::string(bytes.c_str()); }

int Sign(int order) { return (order > 0) - (order < 0); }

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
  enum class Op {
    FromText,         // KXString(const char*)
    FromTextAndRoom,  // KXString(const char*, n)
    Empty,            // KXString(n), KXString(), KXString(nullptr)
    CopyConstruct,
    Assign,  // to itself included
    AppendCounted,
    AppendText,  // Append(text) and +=
    AppendChar,
    AppendString,  // Append(KXString) and += KXString, self-append included
    AppendDecimal,
    Clear,
    StringPlusString,
    StringPlusText,
    TextPlusString,
    CountNeedle,
    Contains,
    Compare,
    Index,
    CopyOut,  // Access(true)
    Own,
    WriteThrough,  // Access(false)
    Destroy,
    SequenceAppend,
    SequenceRemove,
    SequenceGet,
    SequenceClear,
    SequenceAssign,
    SequenceCopy,
    ReadBack,
    Count
  };
  static constexpr tevrin_fuzz::Weighted<Op> kOperations[] = {
      {Op::FromText, 1},       {Op::FromTextAndRoom, 1}, {Op::Empty, 1},          {Op::CopyConstruct, 1},
      {Op::Assign, 1},         {Op::AppendCounted, 1},   {Op::AppendText, 1},     {Op::AppendChar, 1},
      {Op::AppendString, 1},   {Op::AppendDecimal, 1},   {Op::Clear, 1},          {Op::StringPlusString, 1},
      {Op::StringPlusText, 1}, {Op::TextPlusString, 1},  {Op::CountNeedle, 1},    {Op::Contains, 1},
      {Op::Compare, 1},        {Op::Index, 1},           {Op::CopyOut, 1},        {Op::Own, 1},
      {Op::WriteThrough, 1},   {Op::Destroy, 1},         {Op::SequenceAppend, 1}, {Op::SequenceRemove, 1},
      {Op::SequenceGet, 1},    {Op::SequenceClear, 1},   {Op::SequenceAssign, 1}, {Op::SequenceCopy, 1},
      {Op::ReadBack, 2},
  };

  explicit StringsModel(tevrin_fuzz::OpReader& in) : mIn(in) {}

  // Every operation names two strings (slots); all but the destruction find
  // both alive, made empty when they were not.
  void Apply(Op op) {
    const unsigned int i = mIn.Below(kSlots);
    const unsigned int j = mIn.Below(kSlots);
    if (op != Op::Destroy) {
      Slot(i);
      Slot(j);
    }
    switch (op) {
      case Op::FromText:
        return FromText(i);
      case Op::FromTextAndRoom:
        return FromTextAndRoom(i);
      case Op::Empty:
        return Empty(i);
      case Op::CopyConstruct:
        return CopyConstruct(i, j);
      case Op::Assign:
        return Assign(i, j);
      case Op::AppendCounted:
        return AppendCounted(i);
      case Op::AppendText:
        return AppendText(i);
      case Op::AppendChar:
        return AppendChar(i);
      case Op::AppendString:
        return AppendString(i, j);
      case Op::AppendDecimal:
        return AppendDecimal(i);
      case Op::Clear:
        return Clear(i);
      case Op::StringPlusString:
        return StringPlusString(i, j);
      case Op::StringPlusText:
        return Concatenate(i, j, false);
      case Op::TextPlusString:
        return Concatenate(i, j, true);
      case Op::CountNeedle:
        return CountNeedle(i);
      case Op::Contains:
        return Contains(i);
      case Op::Compare:
        return Compare(i, j);
      case Op::Index:
        return Index(i);
      case Op::CopyOut:
        return CopyOut(i);
      case Op::Own:
        return Own(i);
      case Op::WriteThrough:
        return WriteThrough(i);
      case Op::Destroy:
        return Destroy(i);
      case Op::SequenceAppend:
        return SequenceAppend(i, j % kSequences);
      case Op::SequenceRemove:
        return SequenceRemove(j % kSequences);
      case Op::SequenceGet:
        return SequenceGet(i, j % kSequences);
      case Op::SequenceClear:
        return SequenceClear(j % kSequences);
      case Op::SequenceAssign:
        return SequenceAssign(i % kSequences, j % kSequences);
      case Op::SequenceCopy:
        return SequenceCopy(j % kSequences);
      case Op::ReadBack:  // nothing but the reading back that follows every operation
      case Op::Count:
        return;
    }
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
    // The private copy is sized by the length and takes the text up to a NUL.
    const std::string old = mReps[rep].text;
    const int own = NewRep(CText(old), static_cast<std::uint32_t>(old.size() + n + 1));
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

  // ---- the operations ----

  void FromText(unsigned int i) {
    const Argument a = ReadArgument();
    const std::string t = a.AsCString();
    mSlots[i].emplace(a.Pointer());
    mSlotRep[i] = NewRep(t, static_cast<std::uint32_t>(t.size() + 1));
  }

  void FromTextAndRoom(unsigned int i) {
    const Argument a = ReadArgument();
    const std::uint32_t n = mIn.Below(16);
    mSlots[i].emplace(a.Pointer(), n);
    mSlotRep[i] = NewRep(a.AsCString().substr(0, n), n + 1);
  }

  enum class EmptyForm { WithRoom, Default, FromNull, Count };
  void Empty(unsigned int i) {
    const std::uint32_t n = mIn.Below(40);
    switch (mIn.Pick<EmptyForm>()) {
      case EmptyForm::WithRoom:
        mSlots[i].emplace(n);
        mSlotRep[i] = NewRep("", n + 1);
        break;
      case EmptyForm::Default:
        mSlots[i].emplace();
        mSlotRep[i] = NewRep("", 1);
        break;
      case EmptyForm::FromNull:
      case EmptyForm::Count:
        mSlots[i].emplace(nullptr);
        mSlotRep[i] = NewRep("", 1);
        break;
    }
  }

  void CopyConstruct(unsigned int i, unsigned int j) {
    if (i == j) return;
    mSlots[i].emplace(*mSlots[j]);
    mSlotRep[i] = mSlotRep[j];
  }

  void Assign(unsigned int i, unsigned int j) {
    *mSlots[i] = *mSlots[j];
    mSlotRep[i] = mSlotRep[j];
  }

  void AppendCounted(unsigned int i) {
    const Argument a = ReadArgument();
    const std::uint32_t n = mIn.Below(16);
    if (TooLong(TextOf(i).size() + n)) return;
    mSlots[i]->Append(a.Pointer(), n);
    ModelAppend(i, a.AsCString(), n);
  }

  void AppendText(unsigned int i) {
    const Argument a = ReadArgument();
    const std::string t = a.AsCString();
    if (mIn.Flag()) {
      mSlots[i]->Append(a.Pointer());
    } else {
      KXString& self = (*mSlots[i] += a.Pointer());
      FUZZ_CHECK(&self == &*mSlots[i]);
    }
    ModelAppend(i, t, static_cast<std::uint32_t>(t.size()));
  }

  void AppendChar(unsigned int i) {
    const char ch = static_cast<char>(mIn.Byte());
    mSlots[i]->Append(ch);
    ModelAppend(i, ch == '\0' ? std::string() : std::string(1, ch), 1);
  }

  // The other string's text, with its length as the maximum count.
  void AppendString(unsigned int i, unsigned int j) {
    const std::string bytes = TextOf(j);
    if (TooLong(TextOf(i).size() + bytes.size())) return;
    if (mIn.Flag()) {
      mSlots[i]->Append(*mSlots[j]);
    } else {
      KXString& self = (*mSlots[i] += *mSlots[j]);
      FUZZ_CHECK(&self == &*mSlots[i]);
    }
    ModelAppend(i, CText(bytes), static_cast<std::uint32_t>(bytes.size()));
  }

  // <<= and computeDigits
  void AppendDecimal(unsigned int i) {
    const std::uint32_t value = mIn.Flag() ? mIn.U32() : mIn.Byte();
    const std::string digits = std::to_string(value);
    FUZZ_CHECK(mSlots[i]->computeDigits(value) == digits.size());
    *mSlots[i] <<= value;
    ModelAppend(i, digits, static_cast<std::uint32_t>(digits.size() + 1));
  }

  void Clear(unsigned int i) {
    mSlots[i]->Clear();
    if (!TextOf(i).empty()) mSlotRep[i] = NewRep("", 1);
  }

  // Always a new representation, with room for both lengths.
  void StringPlusString(unsigned int i, unsigned int j) {
    const unsigned int k = mIn.Below(kSlots);
    const std::size_t room = TextOf(j).size() + TextOf(k).size();
    if (TooLong(room)) return;
    const std::string t = CText(TextOf(j)) + CText(TextOf(k));
    KXString sum = *mSlots[j] + *mSlots[k];
    mSlots[i].emplace(sum);
    mSlotRep[i] = NewRep(t, static_cast<std::uint32_t>(room + 1));
  }

  // KXString + text, or text + KXString: a new representation unless the
  // text is empty, when the result shares the string's.
  void Concatenate(unsigned int i, unsigned int j, bool textFirst) {
    const Argument a = ReadArgument();
    const std::string t = a.AsCString();
    const std::size_t room = t.size() + TextOf(j).size();
    if (TooLong(room)) return;
    const std::string sum = textFirst ? t + CText(TextOf(j)) : CText(TextOf(j)) + t;
    KXString result = textFirst ? a.Pointer() + *mSlots[j] : *mSlots[j] + a.Pointer();
    mSlots[i].emplace(result);
    mSlotRep[i] = t.empty() ? mSlotRep[j] : NewRep(sum, static_cast<std::uint32_t>(room + 1));
  }

  // count, with the needles and lengths callers may pass
  void CountNeedle(unsigned int i) {
    std::string needle = mIn.Text(4);
    needle = needle.c_str();
    const std::uint32_t len = mIn.Below(static_cast<unsigned int>(needle.size() + 1));
    const std::string text = CText(TextOf(i));
    std::uint32_t expected = 0;
    if (!needle.empty()) {
      const std::size_t step = len == 0 ? needle.size() : len;
      for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + step))
        ++expected;
    }
    FUZZ_CHECK(mSlots[i]->count(needle.c_str(), len) == expected);
    if (mIn.Flag()) FUZZ_CHECK(mSlots[i]->count(nullptr, len) == 0);
  }

  void Contains(unsigned int i) {
    std::string needle = mIn.Text(4);
    needle = needle.c_str();
    const int expected = needle.empty() || CText(TextOf(i)).find(needle) != std::string::npos;
    FUZZ_CHECK(mSlots[i]->Contains(needle.c_str()) == expected);
  }

  // Comparisons with strings, text and views, both ways round, and the hash:
  // all read the text up to a NUL, and two strings are == when their texts
  // and lengths are, which is also how they order.
  void Compare(unsigned int i, unsigned int j) {
    const Argument a = ReadArgument();
    const KXString& s = *mSlots[i];
    const KXString& t = *mSlots[j];
    const int byText = Sign(CText(TextOf(i)).compare(CText(TextOf(j))));
    const int sign = byText != 0 ? byText : Sign(static_cast<int>(s.Length()) - static_cast<int>(t.Length()));
    FUZZ_CHECK((s == t) == (sign == 0));
    FUZZ_CHECK((s != t) == (sign != 0));
    FUZZ_CHECK((s < t) == (sign < 0) && (s <= t) == (sign <= 0));
    FUZZ_CHECK((s > t) == (sign > 0) && (s >= t) == (sign >= 0));
    if (sign == 0) FUZZ_CHECK(std::hash<KXString>()(s) == std::hash<KXString>()(t));

    const bool equalsText = !a.null && CText(TextOf(i)) == a.AsCString();
    FUZZ_CHECK((s == a.Pointer()) == equalsText);
    FUZZ_CHECK((s != a.Pointer()) == !equalsText);
    FUZZ_CHECK((a.Pointer() == s) == equalsText);
    FUZZ_CHECK((a.Pointer() != s) == !equalsText);
    // Null text orders as empty text.
    const int byArgument = Sign(CText(TextOf(i)).compare(a.AsCString()));
    FUZZ_CHECK((s < a.Pointer()) == (byArgument < 0) && (a.Pointer() < s) == (byArgument > 0));
    FUZZ_CHECK((s >= a.Pointer()) == (byArgument >= 0) && (a.Pointer() >= s) == (byArgument <= 0));

    // A view is read whole, a NUL in it included.
    const std::string_view view(a.bytes);
    const int byView = Sign(std::string_view(CText(TextOf(i))).compare(view));
    FUZZ_CHECK((s == view) == (byView == 0) && (view != s) == (byView != 0));
    FUZZ_CHECK((s < view) == (byView < 0) && (view < s) == (byView > 0));
    FUZZ_CHECK((s <= view) == (byView <= 0) && (view >= s) == (byView <= 0));
  }

  // Indexing, past the end included.
  void Index(unsigned int i) {
    const std::string text = TextOf(i);
    const unsigned int index = mIn.Below(static_cast<unsigned int>(text.size() + 3));
    const char expected = index < text.size() ? text[index] : '\0';
    FUZZ_CHECK((*mSlots[i])[index] == expected);
    FUZZ_CHECK((*mSlots[i])[static_cast<int>(index)] == expected);
    FUZZ_CHECK((*mSlots[i])[-1 - static_cast<int>(mIn.Byte())] == '\0');
    FUZZ_CHECK((*mSlots[i])[0xFFFFFFFFu] == '\0');
  }

  // Access(true): a private copy.
  void CopyOut(unsigned int i) {
    const std::string text = TextOf(i);
    char* copy = mSlots[i]->Access(true);
    FUZZ_CHECK(copy != nullptr && copy != mSlots[i]->Access());
    FUZZ_CHECK(std::memcmp(copy, text.c_str(), text.size() + 1) == 0);
    delete[] copy;
  }

  // OwnString adopts the caller's array, or none.
  void Own(unsigned int i) {
    const Argument a = ReadArgument();
    if (a.null) {
      mSlots[i].emplace(KXString::OwnString(nullptr));
      mSlotRep[i] = NewRep("", 1, false);
      return;
    }
    const std::string t = a.AsCString();
    char* array = new char[t.size() + 1];
    std::memcpy(array, t.c_str(), t.size() + 1);
    mSlots[i].emplace(KXString::OwnString(array));
    FUZZ_CHECK(mSlots[i]->Access() == array);
    mSlotRep[i] = NewRep(t, static_cast<std::uint32_t>(t.size() + 1));
  }

  // A write through Access(false) shows in every holder; a NUL written inside
  // the length stays there, ending the text early.
  void WriteThrough(unsigned int i) {
    const std::string text = TextOf(i);
    if (text.empty()) return;
    const unsigned int index = mIn.Below(static_cast<unsigned int>(text.size()));
    const unsigned int pick = mIn.Below(4);
    const char ch = pick == 3 ? '\0' : static_cast<char>('a' + pick);
    mSlots[i]->Access(false)[index] = ch;
    mReps[mSlotRep[i]].text[index] = ch;
  }

  void Destroy(unsigned int i) { mSlots[i].reset(); }

  void SequenceAppend(unsigned int i, unsigned int q) {
    mSequences[q].Append(*mSlots[i]);
    mSequenceModel[q].push_back(mSlotRep[i]);
  }

  // Remove, past the end included.
  void SequenceRemove(unsigned int q) {
    auto& entries = mSequenceModel[q];
    const unsigned int index = mIn.Below(static_cast<unsigned int>(entries.size() + 2));
    mSequences[q].Remove(index);
    if (index < entries.size()) entries.erase(entries.begin() + index);
  }

  // Get into a string, past the end included.
  void SequenceGet(unsigned int i, unsigned int q) {
    auto& entries = mSequenceModel[q];
    const unsigned int index = mIn.Below(static_cast<unsigned int>(entries.size() + 2));
    mSlots[i].emplace(mSequences[q].Get(index));
    mSlotRep[i] = index < entries.size() ? entries[index] : NewRep("", 1);
  }

  void SequenceClear(unsigned int q) {
    mSequences[q].Clear();
    mSequenceModel[q].clear();
  }

  // Assignment, to itself included.
  void SequenceAssign(unsigned int to, unsigned int from) {
    mSequences[to] = mSequences[from];
    mSequenceModel[to] = std::vector<int>(mSequenceModel[from]);
  }

  // A copy, checked and then dropped.
  void SequenceCopy(unsigned int q) {
    const KXStringSequence copy(mSequences[q]);
    mSequenceModel.push_back(mSequenceModel[q]);
    CheckSequence(copy, mSequenceModel.back());
    mSequenceModel.pop_back();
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

TEVRIN_FUZZ_TARGET(StringsModel)
