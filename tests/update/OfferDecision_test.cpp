// The newer-only rule every update path asks: the installed version, the highest version ever
// installed (missing, read or garbled) and the package's version decide.
#include "update/OfferDecision.h"

#include <gtest/gtest.h>

namespace zent {
namespace {

// A default-constructed reading, used for cases where no mark file exists.
MarkReading Missing() { return {}; }
MarkReading Mark(const char* version) { return {MarkReading::State::Read, version, ""}; }
// A garbled reading carries only a problem text and no version, so the decision has to rest on the
// installed version alone.
MarkReading Garbled() { return {MarkReading::State::Garbled, "", "mark: holds no version: \"x\""}; }

TEST(OfferDecision, OnlyAVersionNewerThanTheInstalledOneAndTheMarkIsInstalled) {
  const struct {
    const char* name;
    const char* installed;
    MarkReading mark;
    const char* offered;
    OfferVerdict verdict;
    const char* floor;
  } cases[] = {
      {"newer, no mark", "7.0.0.1", Missing(), "7.0.0.2", OfferVerdict::Install, "7.0.0.1"},
      {"newer by a higher part", "7.0.0.9", Missing(), "7.0.1.0", OfferVerdict::Install, "7.0.0.9"},
      {"numbers, not text", "7.0.0.9", Missing(), "7.0.0.10", OfferVerdict::Install, "7.0.0.9"},
      {"equal", "7.0.0.1", Missing(), "7.0.0.1", OfferVerdict::SameAsInstalled, "7.0.0.1"},
      {"equal with fewer parts", "7.1.0.0", Missing(), "7.1", OfferVerdict::SameAsInstalled, "7.1.0.0"},
      {"older", "7.0.0.2", Missing(), "7.0.0.1", OfferVerdict::OlderThanInstalled, "7.0.0.2"},
      {"older by a higher part", "7.1.0.0", Missing(), "7.0.9.9", OfferVerdict::OlderThanInstalled, "7.1.0.0"},
      {"newer than installed and mark", "7.0.0.1", Mark("7.0.0.5"), "7.0.0.6", OfferVerdict::Install, "7.0.0.1"},
      // The program was set back by hand: what it had before does not come back.
      {"older than the mark, newer than installed", "7.0.0.1", Mark("7.0.0.5"), "7.0.0.3",
       OfferVerdict::NotAboveMark, "7.0.0.5"},
      {"equal to the mark, newer than installed", "7.0.0.1", Mark("7.0.0.5"), "7.0.0.5",
       OfferVerdict::NotAboveMark, "7.0.0.5"},
      {"mark below installed", "7.0.0.5", Mark("7.0.0.1"), "7.0.0.6", OfferVerdict::Install, "7.0.0.5"},
      {"equal to installed, mark higher", "7.0.0.1", Mark("7.0.0.5"), "7.0.0.1", OfferVerdict::SameAsInstalled,
       "7.0.0.1"},
      {"older than both", "7.0.0.4", Mark("7.0.0.5"), "7.0.0.3", OfferVerdict::OlderThanInstalled, "7.0.0.4"},
      // A garbled mark counts as the installed version, never as none.
      {"garbled mark, newer", "7.0.0.1", Garbled(), "7.0.0.2", OfferVerdict::Install, "7.0.0.1"},
      {"garbled mark, equal", "7.0.0.1", Garbled(), "7.0.0.1", OfferVerdict::SameAsInstalled, "7.0.0.1"},
      {"garbled mark, older", "7.0.0.1", Garbled(), "6.9.9.9", OfferVerdict::OlderThanInstalled, "7.0.0.1"},
      {"mark that is no version", "7.0.0.1", Mark("7.x"), "7.0.0.2", OfferVerdict::Install, "7.0.0.1"},
      {"package without version", "7.0.0.1", Missing(), "", OfferVerdict::Unreadable, "7.0.0.1"},
      {"package version not a number", "7.0.0.1", Missing(), "7.0.x.2", OfferVerdict::Unreadable, "7.0.0.1"},
      {"installed version unknown", "", Missing(), "7.0.0.2", OfferVerdict::Unreadable, ""},
      {"installed version not a number", "7.a.0.0", Mark("7.0.0.1"), "99.0.0.0", OfferVerdict::Unreadable,
       "7.a.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs the decision once and checks both its verdict and its floor.
    const OfferDecision d = DecideOffer(c.installed, c.mark, c.offered);
    EXPECT_EQ(d.verdict, c.verdict);
    EXPECT_EQ(d.floor, c.floor);
    // Every verdict except Install must come with a non-empty refusal text, and Install must come
    // with none.
    EXPECT_EQ(RefusalReason(d, c.offered).empty(), c.verdict == OfferVerdict::Install);
  }
}

// The refusal text quotes the offered version and the floor. For NotAboveMark that is the mark,
// and for an older offer it is the installed version. When the comparison fails, both versions
// appear, even when the offered one is empty.
TEST(OfferDecision, TheRefusalSaysWhichVersionWasNotExceeded) {
  EXPECT_EQ(RefusalReason(DecideOffer("7.0.0.1", Mark("7.0.0.5"), "7.0.0.3"), "7.0.0.3"),
            "版本[7.0.0.3]不高于曾安装的最高版本[7.0.0.5]");
  EXPECT_EQ(RefusalReason(DecideOffer("7.0.0.2", Missing(), "7.0.0.1"), "7.0.0.1"),
            "版本[7.0.0.1]旧于已安装的版本[7.0.0.2]");
  EXPECT_EQ(RefusalReason(DecideOffer("7.0.0.2", Missing(), ""), ""), "版本无法比较(升级包[]，已安装[7.0.0.2])");
}

}  // namespace
}  // namespace zent
