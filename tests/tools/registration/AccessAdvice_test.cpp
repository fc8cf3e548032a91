#include "AccessAdvice.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

const std::string kKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
    "Paths\\pavex6.exe";
const std::string kUserKey =
    "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
    "Paths\\pavex6.exe";

// Elevation is the advice only where it would help: under
// HKEY_LOCAL_MACHINE, in a process that is not elevated.
TEST(AccessAdviceTest, NamesElevationOnlyWhereItHelpsAndElseTheKeys) {
  const std::string write =
      "writing under HKEY_LOCAL_MACHINE needs an elevated process: run "
      "velmora-host as administrator, or pass --per-user to register for the "
      "current user only";
  const std::string remove =
      "removing from HKEY_LOCAL_MACHINE needs an elevated process: run "
      "velmora-host as administrator (a registration made with --per-user is "
      "removed with --unregister --per-user)";
  const std::string end =
      " (in regedit: Permissions), then run velmora-host again";
  const struct {
    AccessRefusal refusal;
    std::string advice;
  } cases[] = {
      {{.keys = {kKey}, .words = {}}, write},
      {{.unregister = true, .keys = {kKey}, .words = {}}, remove},
      {{.elevated = true, .keys = {kKey}, .words = {}},
       "the permissions of " + kKey +
           " refused access, though velmora-host runs elevated: give this "
           "user full control of that key" +
           end},
      {{.unregister = true,
        .elevated = true,
        .keys = {kKey, kKey + "x"},
        .words = {}},
       "the permissions of " + kKey + " and " + kKey +
           "x refused access, though velmora-host runs elevated: give this "
           "user full control of those keys" +
           end},
      {{.perUser = true, .keys = {kUserKey}, .words = {}},
       "the permissions of " + kUserKey +
           " refused access: give this user full control of that key" + end},
      {{.unregister = true,
        .perUser = true,
        .elevated = true,
        .keys = {},
        .words = {}},
       "the permissions of a key refused access, though velmora-host runs "
       "elevated: give this user full control of that key" +
           end},
      // A read refused: elevation may help a process that has none, and
      // read access always does; per user or not, the same.
      {{.read = true, .keys = {kKey}, .words = {}},
       "the permissions of " + kKey +
           " refused reading it: run velmora-host as administrator, or give "
           "this user read access to that key" +
           end},
      {{.read = true,
        .perUser = true,
        .elevated = true,
        .keys = {kUserKey, kKey},
        .words = {}},
       "the permissions of " + kUserKey + " and " + kKey +
           " refused reading them, though velmora-host runs elevated: give "
           "this user read access to those keys" +
           end},
  };
  for (const auto& [refusal, advice] : cases) {
    EXPECT_EQ(AccessAdvice(refusal), advice)
        << "unregister " << refusal.unregister << ", read " << refusal.read
        << ", per user " << refusal.perUser << ", elevated "
        << refusal.elevated;
  }
}

}  // namespace
}  // namespace velmora
