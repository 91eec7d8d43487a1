// Counted objects and pointers: the release test of the count word, counted assignment,
// making and ending objects, leaking and the never-null pointer.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/PtrInterface.h>
#include <OstraVorn/platform/runtime/PointerTracking.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

using Kyn::Ptr;
namespace CountWord = Kyn::CountWord;

// A counted object that tells when it ends.
class Tracked : public Kyn::PtrInterface {
 public:
  // The counter stays outside the object, so a test can still read it once the object is gone; 1
  // means the destructor ran exactly once.
  explicit Tracked(int* ended) noexcept : ended_(ended) {}
  ~Tracked() override { ++*ended_; }
  Tracked(Tracked const&) = delete;
  Tracked& operator=(Tracked const&) = delete;

  // Sets or clears one flag of the count word by hand, so a test can reach states that otherwise
  // come from making an object or from its last release.
  void keepAliveIs(bool on) const noexcept { kynCountFlagsIs(CountWord::keepAlive, on); }

 private:
  // Not owned. The int must outlive the object, because the destructor writes through it.
  int* ended_;
};

// A raw pointer to a new object that holds one reference.
Tracked* madeWithOneReference(int* ended) { return Kyn::make<Tracked>(ended).kynRelinquish(); }

// The flags share one word with the references, so a test of the whole word against zero would
// miss the last reference while a flag is set. Each case starts with one reference, sets at most
// one flag, and expects the drop to report 0 and end the object.
TEST(CountWordTest, LastReferenceReleasesWhateverBits29And31Say) {
  struct Case {
    char const* what;
    void (*flag)(Tracked&);
  };
  Case const cases[] = {
      {"no flag", [](Tracked&) {}},
      {"notification active", [](Tracked& t) { t.hasNotificationActiveIs(true); }},
      {"marked for deletion", [](Tracked& t) { t.kynMarkedForDeletionIs(true); }},
  };
  for (Case const& c : cases) {
    int ended = 0;
    // Held raw because referencesDec gives up the single reference by hand; a Ptr would drop it a
    // second time at the end of the scope. The pointer dangles after that call, so from there on
    // the test reads ended and not the object.
    Tracked* const object = madeWithOneReference(&ended);
    c.flag(*object);
    EXPECT_EQ(object->referencesDec(), 0u) << c.what;
    EXPECT_EQ(ended, 1) << c.what;
  }
}

// Unlike the two flags above, keepAlive holds the object: dropping the one reference leaves just
// that bit in the word, so the drop returns keepAlive instead of 0 and nothing is released,
// although references() already says 0.
TEST(CountWordTest, KeepAliveBitCountsLikeAReference) {
  int ended = 0;
  Tracked* const object = madeWithOneReference(&ended);
  object->keepAliveIs(true);
  EXPECT_EQ(object->referencesDec(), CountWord::keepAlive);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(object->references(), 0u);

  // Takes a reference before clearing the bit, so the word goes from keepAlive to keepAlive | 1 to
  // 1, and the next drop is an ordinary last release.
  object->referencesInc();
  object->keepAliveIs(false);
  EXPECT_EQ(object->referencesDec(), 0u);
  EXPECT_EQ(ended, 1);
}

// Compares the whole count word and not just the flag, so a change to the reference or to another
// flag would show as well.
TEST(CountWordTest, NotificationFlagOfTheBaseChangesBit29Only) {
  int ended = 0;
  Ptr<Tracked> const object = Kyn::make<Tracked>(&ended);
  object->hasNotificationActiveIs(true);
  EXPECT_EQ(object->countWord(), CountWord::notificationActive | 1u);
  object->hasNotificationActiveIs(false);
  EXPECT_EQ(object->countWord(), 1u);
}

// An object made without Kyn::make keeps the keep-alive bit it was constructed with. Two counted
// pointers take the references to 2 and back to 0, but the bit remains in the word, so no delete
// reaches memory that belongs to the stack.
TEST(CountWordTest, StackObjectKeepsItsKeepAliveBitAndIsNeverReleased) {
  int ended = 0;
  {
    Tracked const local(&ended);
    {
      Ptr<Tracked const> const first(&local);
      Ptr<Tracked const> const second = first;
      EXPECT_EQ(local.references(), 2u);
    }
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(local.countWord(), CountWord::keepAlive);
  }
  EXPECT_EQ(ended, 1);  // by its scope, not by its count
}

// Hands out counted pointers to itself while it is being made.
class SelfSharing : public Kyn::PtrInterface {
 public:
  // The two pointers raise the count to 2 and drop it to 0 again before the constructor returns.
  // Without the keep-alive bit that drop would delete a half-made object.
  explicit SelfSharing(int* ended) : ended_(ended) {
    Ptr<SelfSharing> const self(this);
    Ptr<SelfSharing> const again = self;
  }
  ~SelfSharing() override { ++*ended_; }
  SelfSharing(SelfSharing const&) = delete;
  SelfSharing& operator=(SelfSharing const&) = delete;

 private:
  int* ended_;
};

TEST(MakeTest, ObjectSurvivesCountedPointersToItselfDuringConstruction) {
  int ended = 0;
  Ptr<SelfSharing> made = Kyn::make<SelfSharing>(&ended);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(made->countWord(), 1u);  // keep-alive bit gone, one reference
  // The word was exactly 1, so clearing this pointer must release; a keep-alive bit left behind by
  // make would show here as an object that never ends.
  made = nullptr;
  EXPECT_EQ(ended, 1);
}

// What an object saw of its own end, kept outside it.
struct Findings {
  // Number of zeroReferencesIs calls; it reaches 2 when an object is rescued once and then let go.
  int heard = 0;
  bool heardValue = false;
  bool keepAliveWhileHeard = false;
  int ended = 0;
  // Taken inside the destructor, the last point at which the count word can be read.
  bool keepAliveAtEnd = false;
};

// Hears of its last reference; rescues itself into *rescue the first time, if given one.
class Resurrecting : public Kyn::PtrInterface {
 public:
  // Both pointers are borrowed and must outlive the object. A null rescue means that the object
  // ends at its first loss of the last reference.
  Resurrecting(Findings* findings, Ptr<Resurrecting>* rescue) noexcept
      : findings_(findings), rescue_(rescue) {}
  ~Resurrecting() override {
    ++findings_->ended;
    findings_->keepAliveAtEnd = (countWord() & CountWord::keepAlive) != 0;
  }
  Resurrecting(Resurrecting const&) = delete;
  Resurrecting& operator=(Resurrecting const&) = delete;

  // Runs while the object is still whole, after its references reached zero. If a reference exists
  // when it returns, the object lives on; otherwise the destructor follows.
  void zeroReferencesIs(bool value) override {
    ++findings_->heard;
    findings_->heardValue = value;
    findings_->keepAliveWhileHeard = (countWord() & CountWord::keepAlive) != 0;
    // Taking and dropping a reference here must not release the object a second time.
    Ptr<Resurrecting> const passing(this);
    // std::exchange empties rescue_ before the assignment, so the next call finds null and lets
    // the object end. The assigned Ptr holds the one reference left after passing is gone.
    if (rescue_ != nullptr) {
      *std::exchange(rescue_, nullptr) = this;
    }
  }

 private:
  Findings* findings_;
  Ptr<Resurrecting>* rescue_;
};

// Follows one drop through both stages: zeroReferencesIs(true) is called once, then the destructor
// runs once, and both see the keep-alive bit. Since the bit is on throughout, the passing pointer
// cannot start a second release.
TEST(HandleZeroRefTest, ObjectHearsOfItsLastReferenceThenEndsWithKeepAliveStillSet) {
  Findings findings;
  Resurrecting* const object = Kyn::make<Resurrecting>(&findings, nullptr).kynRelinquish();
  EXPECT_EQ(object->referencesDec(), 0u);
  EXPECT_EQ(findings.heard, 1);
  EXPECT_TRUE(findings.heardValue);
  EXPECT_TRUE(findings.keepAliveWhileHeard);
  EXPECT_EQ(findings.ended, 1);
  EXPECT_TRUE(findings.keepAliveAtEnd);
}

TEST(HandleZeroRefTest, ReferenceTakenWhileHearingKeepsTheObject) {
  Findings findings;
  Ptr<Resurrecting> rescued;
  Resurrecting* const object = Kyn::make<Resurrecting>(&findings, &rescued).kynRelinquish();
  object->referencesDec();
  EXPECT_EQ(findings.heard, 1);
  EXPECT_EQ(findings.ended, 0);
  // Stops the test if the rescue failed, because the next line reads the count through object.
  ASSERT_EQ(rescued.ptr(), object);
  EXPECT_EQ(object->countWord(), 1u);  // the rescuing reference, keep-alive bit cleared

  rescued = nullptr;  // heard again, and nobody rescues it this time
  EXPECT_EQ(findings.heard, 2);
  EXPECT_EQ(findings.ended, 1);
}

// With a count of 1, dropping the old reference before taking the new one would release the target
// in the middle of a self-assignment. The count must still be 1 after both forms.
TEST(PtrAssignTest, SameTargetChangesNoCount) {
  int ended = 0;
  Ptr<Tracked> p = Kyn::make<Tracked>(&ended);
  Tracked* const raw = p.ptr();
  p.ptrAssign(raw);
  Ptr<Tracked> const& same = p;
  p = same;
  EXPECT_EQ(raw->references(), 1u);

  Ptr<Tracked> empty;
  empty.ptrAssign(nullptr);
  EXPECT_FALSE(empty);
}

TEST(PtrAssignTest, NewReferenceIsTakenBeforeTheOldIsDropped) {
  // The outer object is the only owner of the inner one.
  struct Outer : Kyn::PtrInterface {
    explicit Outer(int* ended) : inner(Kyn::make<Tracked>(ended)) {}
    Ptr<Tracked> inner;
  };
  int innerEnded = 0;
  Ptr<Kyn::PtrInterface> p = Kyn::make<Outer>(&innerEnded);
  // Borrowed without counting, so the Ptr inside Outer still holds the only reference when p is
  // reassigned.
  Tracked* const inner = static_cast<Outer*>(p.ptr())->inner.ptr();
  // The count of inner goes 1, 2, 1: p takes its reference first, then the end of Outer drops the
  // other. In the opposite order inner would reach 0 and be gone before p could hold it.
  p = inner;  // Outer is released, and with it its reference on inner
  EXPECT_EQ(innerEnded, 0);
  EXPECT_EQ(inner->references(), 1u);
  p = nullptr;
  EXPECT_EQ(innerEnded, 1);
}

// The count runs 1 for a, 2 with the copy b, still 2 when b moves into c, 1 once a is cleared and
// 0 after the reset.
TEST(PtrTest, CopiesAndMovesCountOnce) {
  int ended = 0;
  Ptr<Tracked> a = Kyn::make<Tracked>(&ended);
  Ptr<Tracked> b = a;
  EXPECT_EQ(a->references(), 2u);
  // The move also converts to the base type; it hands over the reference of b and leaves b empty.
  Ptr<Kyn::PtrInterface> c = std::move(b);
  EXPECT_FALSE(b);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(a->references(), 2u);
  EXPECT_TRUE(c == a);
  Ptr<Kyn::PtrInterface>& self = c;
  c = std::move(self);  // a self-move keeps the target
  EXPECT_EQ(a->references(), 2u);
  a = nullptr;
  c.reset();
  EXPECT_EQ(ended, 1);
}

TEST(LeakTest, LeakedObjectOutlivesItsLastReference) {
  bool const tracking = Kyn::ptrifTrackOn_;
  // Puts the process-wide tracking switch back on every way out of the test, so later tests run
  // with the setting they had.
  struct Restore {
    bool was;
    ~Restore() { Kyn::ptrifTrackOn_ = was; }
  } const restore{tracking};

  int ended = 0;
  Tracked* const object = madeWithOneReference(&ended);
  Kyn::ptrifTrackOn_ = false;
  // Only the difference matters, as the counter need not start at zero: a leak with tracking off
  // leaves it alone, one with tracking on adds 1.
  std::size_t const before = Kyn::PtrTrack::ptrifDelCount();
  object->referencesLeak();
  EXPECT_EQ(Kyn::PtrTrack::ptrifDelCount(), before);

  Kyn::ptrifTrackOn_ = true;
  object->referencesLeak();
  EXPECT_EQ(Kyn::PtrTrack::ptrifDelCount(), before + 1);

  // The two leaks raised the count from 1 to 3, so this drop leaves 2 and can't be the last.
  object->referencesDec();
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(object->references(), 2u);
  delete object;  // the test's own clean-up of an immortal
}

class Audited : public Kyn::PtrInterface {
 public:
  // Answers level + 1, which for 6 gives 7 and can't be confused with the 0 of the base.
  std::uint32_t kynAuditErrors(std::uint32_t level) const override {
    ++calls;
    return level + 1;
  }
  // Mutable because the audit is a const call.
  mutable int calls = 0;
};

TEST(AuditTest, TopBitOfTheLevelAnswersZeroWithoutAsking) {
  Audited const audited;
  EXPECT_EQ(audited.auditErrors(0x80000000u), 0u);
  // Here level + 1 would wrap to 0 as well, so the answer alone proves nothing; the zero in calls
  // shows that the override was not asked.
  EXPECT_EQ(audited.auditErrors(0xffffffffu), 0u);
  EXPECT_EQ(audited.calls, 0);
  EXPECT_EQ(audited.auditErrors(6), 7u);
  EXPECT_EQ(audited.calls, 1);
  // The qualified name bypasses the override and reaches the base version, which finds no errors.
  EXPECT_EQ(audited.Kyn::PtrInterface::kynAuditErrors(6), 0u);
}

TEST(ValidPtrTest, RefusesNullAndHoldsAnythingElse) {
  try {
    Kyn::ValidPtr<Tracked> const refused{Ptr<Tracked>()};
    ADD_FAILURE() << "a null ValidPtr was made";
  } catch (Kyn::RangeException const& e) {
    EXPECT_EQ(e.message(), "null ValidPtr");
  }

  int ended = 0;
  Ptr<Tracked> const p = Kyn::make<Tracked>(&ended);
  {
    // A ValidPtr counts like a Ptr: 2 references while it lives, 1 after its scope.
    Kyn::ValidPtr<Tracked> const valid(p);
    EXPECT_EQ(valid.ptr(), p.ptr());
    EXPECT_EQ(p->references(), 2u);
  }
  EXPECT_EQ(p->references(), 1u);
}

TEST(ThreadSafePointersTest, AtomicCountsFollowTheSameRules) {
  // Declared before the pointers, so it is destroyed after them: the objects are counted and
  // released under the same setting they were made with.
  struct Restore {
    ~Restore() { Kyn::VFPtrInterface::enableThreadSafePointers = false; }
  } const restore;
  Kyn::VFPtrInterface::enableThreadSafePointers = true;
  int ended = 0;
  Ptr<Tracked> a = Kyn::make<Tracked>(&ended);
  Ptr<Tracked> b = a;
  EXPECT_EQ(a->countWord(), 2u);
  a = nullptr;
  EXPECT_EQ(ended, 0);
  b = nullptr;
  EXPECT_EQ(ended, 1);
}

}  // namespace
