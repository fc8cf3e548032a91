#include "UnelevatedToken.h"

#include <gtest/gtest.h>

bool Elevated(HANDLE token) {
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenElevation, &elevation,
                                  sizeof elevation, &size));
  return elevation.TokenIsElevated != 0;
}

UnelevatedToken::UnelevatedToken() {
  HANDLE own = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own));
  EXPECT_TRUE(Elevated(own))
      << "this test runs elevated, to run its programs elevated and not";
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked,
                                  &size));
  CloseHandle(own);
  token = linked.LinkedToken;
  EXPECT_FALSE(Elevated(token)) << "the linked token is elevated too";
}

UnelevatedToken::~UnelevatedToken() { CloseHandle(token); }
