/*
 * Compares versions as parsed numbers to decide, and explain for the log, whether an offered
 * package may be installed.
 */
#include "update/OfferDecision.h"

#include "common/VersionNumber.h"

namespace zent {

OfferDecision DecideOffer(const std::string& installed, const MarkReading& mark, const std::string& offered) {
  const auto current = VersionNumber::Parse(installed);
  const auto offer = VersionNumber::Parse(offered);
  // If either version fails to parse, the result is Unreadable, with the installed version as
  // floor.
  if (!current || !offer) return {OfferVerdict::Unreadable, installed};
  if (*offer == *current) return {OfferVerdict::SameAsInstalled, installed};
  if (*offer < *current) return {OfferVerdict::OlderThanInstalled, installed};
  if (mark.state == MarkReading::State::Read) {
    // ReadVersionMark gives only versions; a mark made up by hand that is none counts as
    // the installed version, as a garbled file does.
    if (const auto highest = VersionNumber::Parse(mark.version); highest && *offer <= *highest)
      return {OfferVerdict::NotAboveMark, mark.version};
  }
  return {OfferVerdict::Install, installed};
}

std::string RefusalReason(const OfferDecision& decision, const std::string& offered) {
  switch (decision.verdict) {
    case OfferVerdict::Install: return {};
    case OfferVerdict::SameAsInstalled: return "版本[" + offered + "]已安装";
    case OfferVerdict::OlderThanInstalled: return "版本[" + offered + "]旧于已安装的版本[" + decision.floor + "]";
    case OfferVerdict::NotAboveMark:
      return "版本[" + offered + "]不高于曾安装的最高版本[" + decision.floor + "]";
    case OfferVerdict::Unreadable:
      return "版本无法比较(升级包[" + offered + "]，已安装[" + decision.floor + "])";
  }
  return {};
}

}  // namespace zent
